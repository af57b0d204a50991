// The object part of the editor's info text: the fields of one object, one
// line each ("p1= 1.00, 2.00"), numbers with two decimals, angles in degrees.
#pragma once

#include <string>

class CLevelObject;

// The lines for obj, each ending in "\n"; empty for null or an unknown kind.
std::string DumpObject(const CLevelObject* obj);
