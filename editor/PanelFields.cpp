// The property panels' field mapping.
#include "editor/PanelFields.h"

#include "editor/EditBoxState.h"
#include "editor/EditorObjects.h"
#include "foundation/MathHelpers.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <cmath>

namespace {

// Maps a cell of a property panel (object kind, row, column) to one field of a level object and
// carries values both ways. Constant tables describe the rows of each kind, FindRow checks a cell
// against them, and FloatField turns a valid cell into the field's address; the finish's ball
// count, an integer, is handled beside it. A write is clamped, stored and then followed by
// AfterWrite, which brings dependent values in line. The two box functions sit on top and only
// translate between a box state and the field's unit. Nothing is kept here between calls.
constexpr float kCoordinateLimit = 10.0f;
// Limits angle writes in the field's own unit, since the limits in the angle rows are in degrees.
constexpr float kMaxAngle = 6.2831853f;  // 360 degrees in radians

constexpr PanelRow kPos{"Pos:", EPanelBox::Position, 2, -kCoordinateLimit, kCoordinateLimit};
constexpr PanelRow kPos1{"Pos1:", EPanelBox::Position, 2, -kCoordinateLimit, kCoordinateLimit};
constexpr PanelRow kPos2{"Pos2:", EPanelBox::Position, 2, -kCoordinateLimit, kCoordinateLimit};
constexpr PanelRow kRadius{"Radius:", EPanelBox::Length, 1, 0.1f, 10.0f};
constexpr PanelRow kBallRadius{"Radius:", EPanelBox::Length, 1, 0.15f, 1.0f};
constexpr PanelRow kWidth{"Width:", EPanelBox::Length, 1, 0.05f, 3.0f};
// These limits are in degrees while the field is in radians, so PropertyPanel_WriteField must not
// clamp with them.
constexpr PanelRow kAngle1{"Angle1:", EPanelBox::Angle, 1, -360.0f, 360.0f};
constexpr PanelRow kAngle2{"Angle2:", EPanelBox::Angle, 1, -360.0f, 360.0f};
constexpr PanelRow kBalls{"Balls:", EPanelBox::Count, 1, 1.0f, 8.0f};
constexpr PanelRow kStrength{"Strength:", EPanelBox::Strength, 1, -3.0f, 3.0f};

// A row's place in its array is the row number that FloatField switches on, so reordering or
// inserting rows here needs the same change there.
constexpr PanelRow kLineRows[] = {kPos1, kPos2};
constexpr PanelRow kLineExRows[] = {kPos1, kPos2, kWidth};
constexpr PanelRow kArcRows[] = {kPos, kRadius, kAngle1, kAngle2};
constexpr PanelRow kArcExRows[] = {kPos, kRadius, kAngle1, kAngle2, kWidth};
constexpr PanelRow kRoundRows[] = {kPos, kRadius};
// The count has to stay at row 2, the number IsCountField tests for.
constexpr PanelRow kFinishRows[] = {kPos, kRadius, kBalls};
constexpr PanelRow kBallRows[] = {kPos, kBallRadius};
constexpr PanelRow kMagnetRows[] = {kPos, kStrength};

// N is deduced from the array, so nRows cannot drift from the table. Only a pointer to the rows is
// kept, so they must be static arrays like those above.
template <int N>
constexpr PanelLayout Layout(const char* szTitle, const PanelRow (&rows)[N])
{
    return PanelLayout{szTitle, rows, N};
}

// PropertyPanel_GetLayout indexes this table directly with the object kind, so the entries must
// stand in the numeric order of the kinds.
const PanelLayout kLayouts[] = {
    Layout("< Line >", kLineRows),     Layout("< LineEx >", kLineExRows), Layout("< Arc >", kArcRows),
    Layout("< ArcEx >", kArcExRows),   Layout("< Circle >", kRoundRows),  Layout("< Finish >", kFinishRows),
    Layout("< Ball >", kBallRows),     Layout("< Spring >", kRoundRows),  Layout("< Magnet >", kMagnetRows),
    Layout("< Hole >", kRoundRows),
};

float* Coordinate(Vec3* point, int column)
{
    // Only x and y can be edited; another column gives null.
    if (column == 0)
        return &point->x;
    return column == 1 ? &point->y : nullptr;
}

// The float field behind (row, column); null for the count row and rows the
// kind does not have.
float* FloatField(CLevelObject* obj, int row, int column)
{
    // The kind alone decides the cast, so it must match the object's real class. obj must not be
    // null; the callers check that. The address returned points into the object and lasts no
    // longer than it does.
    switch (obj->GetType()) {
    case kObjectLine: {
        CWallLine* line = static_cast<CWallLine*>(obj);
        if (row == 0)
            return Coordinate(&line->p1, column);
        return row == 1 ? Coordinate(&line->p2, column) : nullptr;
    }
    case kObjectLineEx: {
        CWallLineEx* line = static_cast<CWallLineEx*>(obj);
        if (row == 0)
            return Coordinate(&line->p1, column);
        if (row == 1)
            return Coordinate(&line->p2, column);
        return row == 2 && column == 0 ? &line->width : nullptr;
    }
    case kObjectArc: {
        CWallArc* arc = static_cast<CWallArc*>(obj);
        if (row == 0)
            return Coordinate(&arc->vCenter, column);
        if (column != 0)
            return nullptr;
        // Rows 1 to 3 become indices 0 to 2, so row 2 yields ang0. The column was checked first
        // because these rows have a single box.
        float* const fields[] = {&arc->R, &arc->ang0, &arc->angEnd};
        return row >= 1 && row <= 3 ? fields[row - 1] : nullptr;
    }
    case kObjectArcEx: {
        CWallArcEx* arc = static_cast<CWallArcEx*>(obj);
        if (row == 0)
            return Coordinate(&arc->vCenter, column);
        if (column != 0)
            return nullptr;
        float* const fields[] = {&arc->R, &arc->ang0, &arc->angEnd, &arc->width};
        return row >= 1 && row <= 4 ? fields[row - 1] : nullptr;
    }
    case kObjectCircle: {
        CWallCircle* circle = static_cast<CWallCircle*>(obj);
        if (row == 0)
            return Coordinate(&circle->vCenter, column);
        return row == 1 && column == 0 ? &circle->R : nullptr;
    }
    case kObjectFinish: {
        CFinish* finish = static_cast<CFinish*>(obj);
        if (row == 0)
            return Coordinate(&finish->vPos, column);
        // Row 2, the ball count, ends as null here because an int cannot be handed out as a float
        // pointer.
        return row == 1 && column == 0 ? &finish->R : nullptr;
    }
    case kObjectBall: {
        CBall* ball = static_cast<CBall*>(obj);
        if (row == 0)
            return Coordinate(&ball->vPos, column);
        return row == 1 && column == 0 ? &ball->R : nullptr;
    }
    case kObjectMushroom: {
        CMushroom* spring = static_cast<CMushroom*>(obj);
        if (row == 0)
            return Coordinate(&spring->vPos, column);
        return row == 1 && column == 0 ? &spring->R : nullptr;
    }
    case kObjectMagnet: {
        CMagnet* magnet = static_cast<CMagnet*>(obj);
        if (row == 0)
            return Coordinate(&magnet->vPos, column);
        return row == 1 && column == 0 ? &magnet->strength : nullptr;
    }
    case kObjectHole: {
        CHole* hole = static_cast<CHole*>(obj);
        if (row == 0)
            return Coordinate(&hole->vPos, column);
        return row == 1 && column == 0 ? &hole->R : nullptr;
    }
    default:
        return nullptr;
    }
}

const PanelRow* FindRow(int kind, int row, int column)
{
    // Every read, write, refresh and store passes this check first. Column 1 is accepted for a
    // "Pos:" row with its two boxes, but refused for "Radius:", which has one.
    const PanelLayout* layout = PropertyPanel_GetLayout(kind);
    if (!layout || row < 0 || row >= layout->nRows)
        return nullptr;
    const PanelRow* pRow = &layout->pRows[row];
    return column >= 0 && column < pRow->nBoxes ? pRow : nullptr;
}

bool IsCountField(const CLevelObject* obj, int row, int column)
{
    // Callers ask this before FloatField, which has no address to give for the count.
    return obj->GetType() == kObjectFinish && row == 2 && column == 0;
}

// A magnet's strength as the drag makes it: magnitudes below 1 take the sign's 1.
float MagnetStrength(float value)
{
    // 0.4 becomes 1 and -0.4 becomes -1, while exactly -1 or 1 stays as it is.
    if (std::fabs(value) < 1.0f)
        value = Sign(value);
    return value;
}

// What follows a written field, by kind.
void AfterWrite(CLevelObject* obj, const PanelRow& row)
{
    // Runs once the new value is in the object, so whatever is derived here sees the final fields.
    switch (obj->GetType()) {
    case kObjectArc: {
        CWallArc* arc = static_cast<CWallArc*>(obj);
        // The sweep is stored beside the two angles it comes from and would go stale if only they
        // changed. It is recomputed after a write to any row of the arc, which gives the same
        // result when the angles did not move.
        arc->dang = Wall_SweepFromEnds(arc->ang0, arc->angEnd);
        break;
    }
    case kObjectArcEx: {
        CWallArcEx* arc = static_cast<CWallArcEx*>(obj);
        arc->dang = Wall_SweepFromEnds(arc->ang0, arc->angEnd);
        break;
    }
    case kObjectBall:
        Editor_KeepBallStart(obj);
        break;
    case kObjectMagnet:
        // Only a strength write is adjusted; moving the magnet leaves its strength alone. The
        // value was already clamped to [-3, 3], and raising a magnitude to 1 keeps it inside that
        // range.
        if (row.box == EPanelBox::Strength) {
            CMagnet* magnet = static_cast<CMagnet*>(obj);
            magnet->strength = MagnetStrength(magnet->strength);
        }
        break;
    case kObjectHole:
        static_cast<CHole*>(obj)->UpdateShape();
        break;
    default:
        break;
    }
}

}  // namespace

const PanelLayout* PropertyPanel_GetLayout(int kind)
{
    constexpr int kLayoutCount = static_cast<int>(sizeof(kLayouts) / sizeof(kLayouts[0]));
    // The table has ten entries, so kinds 0 to 9 have a panel and 10 or -1 gives null.
    if (kind < 0 || kind >= kLayoutCount)
        return nullptr;
    return &kLayouts[kind];
}

float PropertyPanel_ReadField(const CLevelObject* obj, int row, int column)
{
    // A null object and a cell without a field both read as 0, which the caller cannot tell from a
    // stored 0.
    if (!obj || !FindRow(obj->GetType(), row, column))
        return 0.0f;
    // Must come before FloatField, whose null for this cell would turn the count into 0.
    if (IsCountField(obj, row, column))
        return static_cast<float>(static_cast<const CFinish*>(obj)->balls);
    // The field is only read; FloatField takes the object as the writer does.
    const float* field = FloatField(const_cast<CLevelObject*>(obj), row, column);
    return field ? *field : 0.0f;
}

bool PropertyPanel_WriteField(CLevelObject* obj, int row, int column, float value)
{
    if (!obj)
        return false;
    const PanelRow* pRow = FindRow(obj->GetType(), row, column);
    // NaN and infinities are refused before the clamp, so the object keeps its old value.
    if (!pRow || !std::isfinite(value))
        return false;
    // Angles arrive in radians: 7.0 is cut to 6.2831853, whereas the row's own limit of 360 would
    // let it through.
    if (pRow->box == EPanelBox::Angle)
        value = ClampF(value, -kMaxAngle, kMaxAngle);
    else
        value = ClampF(value, pRow->fMin, pRow->fMax);
    if (IsCountField(obj, row, column)) {
        // The cast drops the fraction, so 2.7 stores 2. The clamp came first, so the result lies
        // between 1 and 8.
        static_cast<CFinish*>(obj)->balls = static_cast<int>(value);
    } else {
        float* field = FloatField(obj, row, column);
        // The cell has already passed FindRow, so null here means that the row tables and
        // FloatField disagree; nothing has been changed yet.
        if (!field)
            return false;
        *field = value;
    }
    AfterWrite(obj, *pRow);
    return true;
}

void PropertyPanel_RefreshBox(const CLevelObject* obj, int row, int column, CEditBoxState* box)
{
    if (!obj || !box)
        return;
    const PanelRow* pRow = FindRow(obj->GetType(), row, column);
    if (!pRow)
        return;
    const float value = PropertyPanel_ReadField(obj, row, column);
    // The row's box kind picks the cast, and nothing checks it at run time: a box of another state
    // class would be undefined behaviour.
    switch (pRow->box) {
    case EPanelBox::Position:
        static_cast<CFloatBoxState*>(box)->SetValue(value);
        break;
    case EPanelBox::Length:
    case EPanelBox::Strength: {
        CFloatBoxState* floatBox = static_cast<CFloatBoxState*>(box);
        floatBox->SetValue(value);
        floatBox->SetRange(pRow->fMin, pRow->fMax, true);
        break;
    }
    case EPanelBox::Angle:
        // Handed over in radians. No range is set, as the row's limits are not used for angles
        // here.
        static_cast<CAngleBoxState*>(box)->SetRadians(value);
        break;
    case EPanelBox::Count: {
        CIntBoxState* intBox = static_cast<CIntBoxState*>(box);
        // The count travelled as a float; small whole numbers survive that exactly, so the cast
        // restores the same count.
        intBox->SetValue(static_cast<int>(value));
        intBox->SetRange(static_cast<int>(pRow->fMin), static_cast<int>(pRow->fMax), true);
        break;
    }
    }
}

bool PropertyPanel_StoreBox(CLevelObject* obj, int row, int column, const CEditBoxState* box)
{
    if (!obj || !box)
        return false;
    const PanelRow* pRow = FindRow(obj->GetType(), row, column);
    if (!pRow)
        return false;
    // The box is only read, so it can differ from the object afterwards: a magnet strength of 0.4
    // is stored as 1, and the box shows that only after a refresh.
    switch (pRow->box) {
    case EPanelBox::Angle:
        return PropertyPanel_WriteField(obj, row, column, static_cast<const CAngleBoxState*>(box)->GetRadians());
    case EPanelBox::Count:
        return PropertyPanel_WriteField(obj, row, column,
                                        static_cast<float>(static_cast<const CIntBoxState*>(box)->GetValue()));
    // Position, length and strength rows share CFloatBoxState, so one case serves all three.
    default:
        return PropertyPanel_WriteField(obj, row, column, static_cast<const CFloatBoxState*>(box)->GetValue());
    }
}
