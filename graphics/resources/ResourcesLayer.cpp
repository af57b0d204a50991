// Device resources live beside this file.
