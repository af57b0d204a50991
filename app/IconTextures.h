// Joins the game data's icon texture calls to the texture layer.
#pragma once

// Level icons load as textures of their own from their files, pack icons from
// the TGA bytes of the update list; release deletes them. Called once at start-up.
void Main_InstallIconTextures();
