// The level text writer.
#include "editor/LevelWriter.h"

#include "editor/EditorObjects.h"
#include "editor/EditorText.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "world/Level.h"

#include <initializer_list>

namespace {

// Turns the world's object lists into level text in memory and hands the finished text to the file
// system in one call. A save first asks the editor's host for the asset names, then formats the
// banner and every section in a fixed order, and only then touches the disk. All text passes
// through one growing string, in which a keyword and its numbers form an open line until it is
// ended explicitly. The world lists are only read, so saving leaves the edited level as it was.
constexpr const char* kLineEnd = "\r\n";
constexpr int kDecimals = 6;
// 180 divided by pi. Arc angles are held in radians but written in degrees, so 1.5707964 comes out
// as 90.000000.
constexpr float kRadiansToDegrees = 57.295776f;

// Collects the file's text. Line, Section and Name finish their own lines, while Numbers and
// Integer leave the line open, so a caller must follow them with End or the next keyword lands on
// the same line.
class CLevelText {
public:
    void Line(const char* szText)
    {
        m_Text += szText;
        m_Text += kLineEnd;
    }
    // A blank line, then "##### title #####".
    void Section(const char* szTitle)
    {
        m_Text += kLineEnd;
        m_Text += "##### ";
        m_Text += szTitle;
        m_Text += " #####";
        m_Text += kLineEnd;
    }
    void Name(const char* szKeyword, const std::string& name)
    {
        if (name.empty() || !Level_IsSafeAssetName(name.c_str()))
            return;
        m_Text += szKeyword;
        m_Text += ' ';
        m_Text += name;
        m_Text += kLineEnd;
    }
    // Puts a blank before each value and none after the last: "circle" with 1, 2 and 0.5 gives
    // "circle 1.000000 2.000000 0.500000".
    void Numbers(const char* szKeyword, std::initializer_list<float> values)
    {
        m_Text += szKeyword;
        for (float value : values) {
            m_Text += ' ';
            EditorText_AppendFixed(&m_Text, value, kDecimals);
        }
    }
    // Continues the line that Numbers began, for a value that must appear without decimals.
    void Integer(int value)
    {
        m_Text += ' ';
        EditorText_AppendInt(&m_Text, value);
    }
    void End() { m_Text += kLineEnd; }
    std::string& Text() { return m_Text; }

private:
    std::string m_Text;
};

// The part after the last '/' or '\\'.
const char* BareName(const char* szPath)
{
    // Starts at the whole string, so a path without a separator is returned unchanged; "a/b\c.png"
    // gives "c.png". A path that ends in a separator gives an empty name, which Name later leaves
    // out. The result points into szPath and lives no longer than it.
    const char* name = szPath;
    for (const char* p = szPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

float Degrees(float radians)
{
    return radians * kRadiansToDegrees;
}

void WriteWall(CLevelText& out, CWall* wall)
{
    // The type tag alone decides the cast, so each kind must be paired with its own class here. A
    // new wall kind needs a case of its own, or it is silently left out of the file.
    switch (wall->GetWallType()) {
    case kObjectLine: {
        const CWallLine* line = static_cast<const CWallLine*>(wall);
        out.Numbers("line", {line->p1.x, line->p1.y, line->p2.x, line->p2.y});
        break;
    }
    case kObjectLineEx: {
        const CWallLineEx* line = static_cast<const CWallLineEx*>(wall);
        out.Numbers("lineex", {line->p1.x, line->p1.y, line->p2.x, line->p2.y, line->width});
        break;
    }
    case kObjectArc: {
        const CWallArc* arc = static_cast<const CWallArc*>(wall);
        out.Numbers("arc", {arc->vCenter.x, arc->vCenter.y, arc->R, Degrees(arc->ang0), Degrees(arc->dang)});
        break;
    }
    case kObjectArcEx: {
        const CWallArcEx* arc = static_cast<const CWallArcEx*>(wall);
        out.Numbers("arcex",
                    {arc->vCenter.x, arc->vCenter.y, arc->R, Degrees(arc->ang0), Degrees(arc->dang), arc->width});
        break;
    }
    case kObjectCircle: {
        const CWallCircle* circle = static_cast<const CWallCircle*>(wall);
        out.Numbers("circle", {circle->vCenter.x, circle->vCenter.y, circle->R});
        break;
    }
    // Returning instead of breaking skips End, so an unknown kind does not leave an empty line
    // behind.
    default:
        return;  // no line for a kind the loader does not know
    }
    out.End();
}

}  // namespace

void LevelWriter_NamesFromWorld(LevelAssetNames* pNames)
{
    pNames->material = BareName(g_szGroundTexture);
    pNames->ball = BareName(g_szBallTexture);
    pNames->background = g_szBackground;
}

std::string FormatEditorLevel(const LevelAssetNames& names)
{
    CLevelText out;
    out.Line("######################");
    out.Line("# Editor output file #");
    out.Line("######################");

    out.Section("MATERIALS");
    out.Name("material", names.material);
    out.Name("materialball", names.ball);
    out.Name("background", names.background);
    // The lines above are already complete, so this End adds a blank line.
    out.End();

    out.Section("OTHER");
    out.Numbers("wallheight", {g_WallHeight});
    out.End();

    out.Section("BALLS");
    for (const CBall* ball : g_Balls) {
        out.Numbers("ball", {ball->vPos.x, ball->vPos.y, ball->R, ball->fWeight, ball->fMagnet});
        out.End();
    }

    out.Section("WALLS");
    for (CWall* wall : g_Walls)
        if (!wall->bBorder)
            WriteWall(out, wall);

    out.Section("FINISHES");
    for (const CFinish* finish : g_Finishes) {
        out.Numbers("finish", {finish->vPos.x, finish->vPos.y, finish->R});
        // The ball count follows the three numbers as a whole number, as in "finish 1.000000
        // 2.000000 0.500000 3".
        out.Integer(finish->balls);
        out.End();
    }

    out.Section("HOLES");
    for (const CHole* hole : g_Holes) {
        out.Numbers("hole", {hole->vPos.x, hole->vPos.y, hole->R, hole->fBowlRatio});
        out.End();
    }

    out.Section("MUSHROOMS");
    for (const CMushroom* spring : g_Mushrooms) {
        out.Numbers("mushroom", {spring->vPos.x, spring->vPos.y, spring->R, spring->strength});
        out.End();
    }

    out.Section("MAGNETS");
    for (const CMagnet* magnet : g_Magnets) {
        out.Numbers("magnet", {magnet->vPos.x, magnet->vPos.y, magnet->strength});
        out.End();
    }

    out.Section("WINDS");
    for (const CWind* wind : g_Winds) {
        // The angle goes out in the unit in which it is held, without the conversion that the arcs
        // get.
        out.Numbers("wind", {wind->vPos.x, wind->vPos.y, wind->angle, wind->strength});
        out.End();
    }
    // Text() returns a reference, so a plain return would copy the string; the move hands over its
    // buffer, and out is not used again.
    return std::move(out.Text());
}

int SaveEditorLevelWith(const char* szPath, const LevelAssetNames& names)
{
    // A null or empty path fails before any formatting and without a log line; a failed write is
    // logged.
    if (!szPath || szPath[0] == '\0')
        return 0;
    const std::string text = FormatEditorLevel(names);
    if (!g_FileSystem.SaveFile(szPath, text.data(), static_cast<uint32_t>(text.size()))) {
        LogPrintf("Editor: level '%s' could not be saved\n", szPath);
        return 0;
    }
    return 1;
}

void IEditorHost::GetLevelAssetNames(LevelAssetNames* pNames)
{
    LevelWriter_NamesFromWorld(pNames);
}

int SaveEditorLevel(const char* szPath)
{
    LevelAssetNames names;
    Editor_Host().GetLevelAssetNames(&names);
    return SaveEditorLevelWith(szPath, names);
}
