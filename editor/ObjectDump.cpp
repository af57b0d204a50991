// The object dump of the info text.
#include "editor/ObjectDump.h"

#include "editor/EditorText.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

namespace {

// Describes one object as short text lines for reading on screen: a title for its kind, then a
// name and value for each field shown. The type tag selects the class to read from, and a small
// collector formats the lines and joins them. A null object or a kind without a case gives an
// empty string, so callers need no check of their own. The object is only read.
constexpr float kRadiansToDegrees = 57.295776f;
// Two decimals suit reading, not saving: 0.004 shows as 0.00.
constexpr int kDecimals = 2;

// Every call adds complete lines, so calls can follow one another freely and their order is the
// order on screen.
class CDump {
public:
    void Title(const char* szTitle)
    {
        m_Text += szTitle;
        m_Text += '\n';
    }
    // The equals sign sits against the name, with a blank only after it: "R" with 0.5 gives "R=
    // 0.50".
    void Value(const char* szName, float value)
    {
        m_Text += szName;
        m_Text += "= ";
        EditorText_AppendFixed(&m_Text, value, kDecimals);
        m_Text += '\n';
    }
    // Shows x and y only and drops z, as in "p1= 1.00, -2.50".
    void Point(const char* szName, const Vec3& point)
    {
        m_Text += szName;
        m_Text += "= ";
        EditorText_AppendFixed(&m_Text, point.x, kDecimals);
        m_Text += ", ";
        EditorText_AppendFixed(&m_Text, point.y, kDecimals);
        m_Text += '\n';
    }
    // Takes radians and shows degrees, so 1.5707964 under "ang0" reads "ang0= 90.00". Passing a
    // value already in degrees would convert it a second time.
    void Angle(const char* szName, float radians) { Value(szName, radians * kRadiansToDegrees); }
    std::string& Text() { return m_Text; }

private:
    std::string m_Text;
};

}  // namespace

std::string DumpObject(const CLevelObject* obj)
{
    CDump out;
    if (!obj)
        return out.Text();
    // The casts below are unchecked, so each tag must stay paired with its own class; a wrong pair
    // would read unrelated memory.
    switch (obj->GetType()) {
    case kObjectLine: {
        const CWallLine* line = static_cast<const CWallLine*>(obj);
        out.Title("LINE");
        out.Point("p1", line->p1);
        out.Point("p2", line->p2);
        break;
    }
    case kObjectLineEx: {
        const CWallLineEx* line = static_cast<const CWallLineEx*>(obj);
        out.Title("LINEEX");
        out.Point("p1", line->p1);
        out.Point("p2", line->p2);
        out.Value("width", line->width);
        break;
    }
    case kObjectArc: {
        const CWallArc* arc = static_cast<const CWallArc*>(obj);
        out.Title("ARC");
        out.Point("vCenter", arc->vCenter);
        out.Value("R", arc->R);
        out.Angle("ang0", arc->ang0);
        out.Angle("dang", arc->dang);
        break;
    }
    case kObjectArcEx: {
        const CWallArcEx* arc = static_cast<const CWallArcEx*>(obj);
        out.Title("ARCEX");
        out.Point("vCenter", arc->vCenter);
        out.Value("R", arc->R);
        out.Angle("ang0", arc->ang0);
        out.Angle("dang", arc->dang);
        out.Value("width", arc->width);
        break;
    }
    case kObjectCircle: {
        const CWallCircle* circle = static_cast<const CWallCircle*>(obj);
        out.Title("CIRCLE");
        out.Point("vCenter", circle->vCenter);
        out.Value("R", circle->R);
        break;
    }
    case kObjectFinish: {
        const CFinish* finish = static_cast<const CFinish*>(obj);
        out.Title("FINISH");
        out.Point("vPos", finish->vPos);
        out.Value("R", finish->R);
        // Value takes a float, so a count of 3 reads "balls= 3.00".
        out.Value("balls", static_cast<float>(finish->balls));  // the count as a number
        break;
    }
    case kObjectBall: {
        const CBall* ball = static_cast<const CBall*>(obj);
        out.Title("BALL");
        out.Point("vPos", ball->vPos);
        out.Value("R", ball->R);
        out.Value("fWeight", ball->fWeight);
        out.Value("fMagnet", ball->fMagnet);
        break;
    }
    case kObjectMushroom: {
        const CMushroom* spring = static_cast<const CMushroom*>(obj);
        out.Title("MUSHROOM");
        out.Point("vPos", spring->vPos);
        out.Value("R", spring->R);
        out.Value("strength", spring->strength);
        break;
    }
    case kObjectMagnet: {
        const CMagnet* magnet = static_cast<const CMagnet*>(obj);
        out.Title("MAGNET");
        out.Point("vPos", magnet->vPos);
        out.Value("strength", magnet->strength);
        break;
    }
    case kObjectHole: {
        const CHole* hole = static_cast<const CHole*>(obj);
        out.Title("HOLE");
        out.Point("vPos", hole->vPos);
        out.Value("R", hole->R);
        break;
    }
    case kObjectWind: {
        const CWind* wind = static_cast<const CWind*>(obj);
        out.Title("WIND");
        out.Point("vPos", wind->vPos);
        // Held in radians like the arc angles, so it goes through Angle and not Value.
        out.Angle("angle", wind->angle);
        out.Value("strength", wind->strength);
        break;
    }
    // An unknown kind adds neither title nor values, so the result stays empty.
    default:
        break;
    }
    // Moves the string out of the local collector; returning the reference as it is would make a
    // copy.
    return std::move(out.Text());
}
