// The in-game pop-up menus: a column of large item buttons left of the screen
// area, shown as the side panel while a run is paused, while a replay is
// paused, after a finished run, after a replay and after a timeout. Each item
// resumes, restarts, starts a replay, switches the screen beside the menu or
// leaves to the menus; "Next Level" joins at the bottom when the next level
// of the folder is open. Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/Screen.h"

#include <cstdint>

class CLevel;

constexpr int kPopupMaxItems = 7;

// One item of a pop-up menu: its text, what choosing it does, and when it
// shows checked (null: never).
struct PopupItem {
    const char* szText;
    void (*pfnChoose)();
    bool (*pfnChecked)();
};

class CPopupMenu : public CScreen {
public:
    CPopupMenu() = default;
    // A menu of the items in that order.
    CPopupMenu(const PopupItem* pItems, int count) : m_pTable(pItems), m_nTableCount(count) {}

    // Creates the window and adds the items, then "Next Level".
    void Open() override;
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Close() override;
    void Layout() override;
    // Clears every item's checked state, then Highlight.
    void OnPanelOpen() override;
    // Checks each item whose check says so, e.g. the one that names the
    // current screen.
    void Highlight() override;
    // "Next Level" (ChooseNextLevel), else the item's action; 1 when the menu
    // has items, else whether "Next Level" was played.
    int OnItemChosen(int item) override;

    // Adds an item button in the big font; at most kPopupMaxItems.
    void AddItem(const char* szText);
    // "Next Level" as the last item when the unlock rule opens the folder's
    // next level, then the focus chain and the layout.
    void AddNextLevel();
    // The last item with a next level: plays that level; 1 when it did.
    int ChooseNextLevel(int item);
    // The index of the item, or -1.
    int IndexOf(const CWindow* pItem) const;

    CLevel* m_pNextLevel = nullptr;
    int m_nItemCount = 0;
    CMenuButton m_aItems[kPopupMaxItems];

protected:
    // Checks item index when the menu has that many items.
    void CheckItem(int index);

private:
    const PopupItem* m_pTable = nullptr;
    int m_nTableCount = 0;
};

// The five pop-ups differ only in their items.
class CPlayingPopup : public CPopupMenu {
public:
    CPlayingPopup();
};

class CWatchingPopup : public CPopupMenu {
public:
    CWatchingPopup();
};

class CFinishedPopup : public CPopupMenu {
public:
    CFinishedPopup();
};

class CReplayEndPopup : public CPopupMenu {
public:
    CReplayEndPopup();
};

class CTimeoutPopup : public CPopupMenu {
public:
    CTimeoutPopup();
};

extern CPlayingPopup g_PlayingPopup;
extern CWatchingPopup g_WatchingPopup;
extern CFinishedPopup g_FinishedPopup;
extern CReplayEndPopup g_ReplayEndPopup;
extern CTimeoutPopup g_TimeoutPopup;

// The current player plays the folder's next level: the enter click with the
// fade, mode 0, the level pending, and the playing state left and entered again.
void PlayNextLevel();

// Whether "Replay" can show the replay record: it is set and the database
// that the replay loader reads it from holds it (the tutorials' for a
// demonstration, else the current level's).
bool Popup_CanReplay();

// Gives the playing state its pop-up menus and the screens beside them (the
// level-complete window, the records chart). Once at start-up, after the
// playing state's own hooks (Game_InstallHooks).
void PopupMenus_Install();
