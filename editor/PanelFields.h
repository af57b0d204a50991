// What the Object data window's property panels show and edit: per object
// kind a title and rows (a label and one or two boxes), and the mapping
// between each box and the object's field, with the rules a typed value goes
// through on its way into the object. The panel windows build their boxes
// from these tables and call the two box functions on a refresh and on a
// committed change. Thread: main.
#pragma once

class CLevelObject;
class CEditBoxState;

// The box kind of a row; the window makes the matching box state:
// Position, Length, Strength: CFloatBoxState; Angle: CAngleBoxState; Count: CIntBoxState.
enum class EPanelBox {
    Position,  // x and y of a point; clamped to [-10, 10] from the start
    Length,    // a radius or a width
    Strength,  // a magnet's strength
    Angle,     // shown in degrees, [-360, 360] clamped; the field is in radians
    Count,     // the finish's required balls
};

struct PanelRow {
    const char* szLabel;  // "Pos:", "Radius:", ...
    EPanelBox box;
    int nBoxes;           // 2 for a point (x, y), else 1
    float fMin;           // the range the refresh sets, clamping on
    float fMax;
};

struct PanelLayout {
    const char* szTitle;  // "< Line >", ...
    const PanelRow* pRows;
    int nRows;
};

// The panel of an object kind; null for a wind and unknown kinds (no panel).
const PanelLayout* PropertyPanel_GetLayout(int kind);

// The field behind box column of row, in the field's own unit (radians for
// angles, the count as a number). 0 for a row the kind does not have.
float PropertyPanel_ReadField(const CLevelObject* obj, int row, int column);
// Stores a value (field unit) into the field: clamped to the row's range;
// then the kind's rules: an arc's sweep follows its two angles, a ball starts
// its runs where it now stands, a hole's bowl follows its opening, a magnet's
// strength of magnitude below 1 becomes -1 or +1 by its sign (0 becomes +1).
// False for a row the kind does not have.
bool PropertyPanel_WriteField(CLevelObject* obj, int row, int column, float value);

// A refresh of one box: its value from the field, and for length, strength
// and count rows the row's range with clamping on. box must be the state
// kind of the row (see EPanelBox).
void PropertyPanel_RefreshBox(const CLevelObject* obj, int row, int column, CEditBoxState* box);
// A committed change of one box: its value into the field (angles from degrees).
bool PropertyPanel_StoreBox(CLevelObject* obj, int row, int column, const CEditBoxState* box);
