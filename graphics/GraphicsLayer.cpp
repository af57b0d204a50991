// Graphics layer sources live beside this file.
