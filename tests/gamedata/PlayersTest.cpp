// Player profiles, names and the game-file map.
#include "GameDataTestUtil.h"

#include "gamedata/Players.h"
#include "gamedata/Options.h"
#include "foundation/Buffer.h"

#include <cstdio>
#include <cstring>

// Checks the profile list, the removed profiles, the names table and the map from game ids to
// chart file indexes, which live in globals rather than in an object. Tests change that state
// through calls such as AddPlayer, RemovePlayer and SetPlayerName and then read the globals back,
// or they hand LoadPlayers a section built word by word. The expected ids and indexes, such as
// 1000 for the first profile, hold only when a test starts from empty lists, and the order of
// calls inside a test decides who gets which id.
class PlayersTest : public CGameDataTest {};

// An id of 0 asks AddPlayer for a temporary id. The profile stays without kPlayerRegistered until
// a server id replaces it.
TEST_F(PlayersTest, NewProfilesGetTemporaryIdsFrom1000)
{
    AddPlayer("Ann", 0);
    AddPlayer("Bob", 0);
    // Asserted rather than expected, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(g_LocalPlayers.GetCount(), 2u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 1000u);
    EXPECT_EQ(g_LocalPlayers[1]->dwPlayerUID, 1001u);
    EXPECT_EQ(g_LocalPlayers[0]->dwFlags & kPlayerRegistered, 0u);
    // The profile added last becomes the current one, and g_Options.nPlayer holds its index, here
    // 1 for Bob.
    EXPECT_EQ(g_pCurrentPlayer, g_LocalPlayers[1]);
    EXPECT_EQ(g_Options.nPlayer, 1);
    EXPECT_TRUE(Exists(User() + "Zenthar.cfg")) << "adding saves";
}

TEST_F(PlayersTest, NinthProfileIsRefused)
{
    for (int i = 0; i < 9; ++i)
        AddPlayer(("P" + std::to_string(i)).c_str(), 0);
    // P0 to P7 fill the eight places. The ninth call changes nothing, so the last profile is still
    // P7 and not P8.
    EXPECT_EQ(g_LocalPlayers.GetCount(), 8u);
    EXPECT_STREQ(g_LocalPlayers[7]->szName, "P7");
}

TEST_F(PlayersTest, RemovedProfileComesBackWithItsId)
{
    // A non-zero id marks the profile as registered. Removing it moves the entry to
    // g_RemotePlayers, so old records can still show a name, set in braces to mark the profile as
    // removed.
    AddPlayer("Ann", 4711);
    RemovePlayer(g_LocalPlayers[0]);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 0u);
    EXPECT_EQ(g_pCurrentPlayer, nullptr);
    ASSERT_EQ(g_RemotePlayers.GetCount(), 1u);
    char szName[64];
    EXPECT_EQ(GetPlayerName(0, 4711, szName), 1);
    EXPECT_STREQ(szName, "{Ann}");

    // Adding the same name with id 0 finds the removed entry first. It takes back 4711 and its
    // flag instead of drawing a new temporary id, and the entry leaves g_RemotePlayers.
    AddPlayer("Ann", 0);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 4711u);
    EXPECT_EQ(g_LocalPlayers[0]->dwFlags, kPlayerRegistered);
    EXPECT_EQ(g_RemotePlayers.GetCount(), 0u);
}

TEST_F(PlayersTest, RemovedUnregisteredProfileComesBackUnregistered)
{
    AddPlayer("Tim", 0);  // temporary 1000
    RemovePlayer(g_LocalPlayers[0]);
    AddPlayer("Tim", 0);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 1000u) << "its records stay its own";
    EXPECT_EQ(g_LocalPlayers[0]->dwFlags, 0u) << "a temporary id is still to be registered";
}

TEST_F(PlayersTest, NamesOfOtherAccountsComeFromTheTable)
{
    // With gameUID at 5, names of game 5 come from the profiles and names of other games from
    // g_PlayerNames. Player 1000 exists under both games, so a lookup must compare the pair and
    // not the player id alone.
    gameUID = 5;
    AddPlayer("Mine", 0);
    SetPlayerName(9, 1000, "Other");
    // The second call for the pair (9, 1000) overwrites the name in place, which is why the table
    // still counts one entry.
    SetPlayerName(9, 1000, "Renamed");
    char szName[64];
    EXPECT_EQ(GetPlayerName(5, 1000, szName), 1);
    EXPECT_STREQ(szName, "Mine");
    EXPECT_EQ(GetPlayerName(9, 1000, szName), 1);
    EXPECT_STREQ(szName, "Renamed");
    EXPECT_EQ(g_PlayerNames.GetCount(), 1u);
    // An unknown pair returns 0 and also empties the buffer, so "Renamed" from the lookup before
    // does not linger there.
    EXPECT_EQ(GetPlayerName(9, 1, szName), 0);
    EXPECT_STREQ(szName, "");
    EXPECT_EQ(IsLocalPlayer(5, 1000), 1);
    EXPECT_EQ(IsLocalPlayer(9, 1000), 0);
}

TEST_F(PlayersTest, LongRemovedNameStillFitsInBraces)
{
    // 63 characters are the longest name a 64-byte buffer holds. Braces would make it 65, so the
    // name is cut to 61 characters between them and the closing brace lands at index 62.
    AddPlayer(std::string(63, 'x').c_str(), 0);
    RemovePlayer(g_LocalPlayers[0]);
    char szName[64];
    ASSERT_EQ(GetPlayerName(0, 1000, szName), 1);
    EXPECT_EQ(std::strlen(szName), 63u);
    EXPECT_EQ(szName[0], '{');
    EXPECT_EQ(szName[62], '}');
}

TEST_F(PlayersTest, GameFileIndexIsGivenOnceAndSaved)
{
    // Indexes are handed out in order of first request, and a repeated request returns the one
    // already given. The map is saved at once, because an index forgotten after a restart would
    // detach a game from its chart files.
    EXPECT_EQ(GetGameFileIndex(123), 0u);
    EXPECT_TRUE(Exists(User() + "Zenthar.cfg"));
    EXPECT_EQ(GetGameFileIndex(456), 1u);
    EXPECT_EQ(GetGameFileIndex(123), 0u);
    EXPECT_EQ(g_GameFileMap.GetCount(), 2u);
}

TEST_F(PlayersTest, AssignGameFileIndexTakesOverTheChartsOfGameZero)
{
    EXPECT_EQ(GetGameFileIndex(0), 0u);
    // Game 77 takes over the entry of game 0 together with index 0. No entry of game 0 is left for
    // game 88, so that one gets the next free index, 1.
    EXPECT_EQ(AssignGameFileIndex(77), 0u);
    EXPECT_EQ(GetGameFileIndex(77), 0u);
    EXPECT_EQ(AssignGameFileIndex(88), 1u);
}

TEST_F(PlayersTest, IdChangeMovesOnlyTheProfileItWasIssuedFor)
{
    AddPlayer("Ann", 0);  // 1000
    AddPlayer("Bob", 0);  // 1001
    // The server registers Ann and hands her 1001, Bob's temporary id.
    ChangePlayerID(1000, 1001);
    // Both ids are in play at once: Ann moves from 1000 to 1001, and Bob must leave 1001 for a
    // third id. Were Bob's id matched after Ann's change, the two profiles would share their
    // records.
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 1001u);
    EXPECT_NE(g_LocalPlayers[1]->dwPlayerUID, 1001u) << "Bob must not share Ann's id";
    EXPECT_NE(g_LocalPlayers[1]->dwPlayerUID, 1000u);
}

TEST_F(PlayersTest, RegistrationWithATemporaryIdOfAnotherProfileAddsANewOne)
{
    AddPlayer("Ann", 0);  // 1000, unregistered
    // Id 1000 is held by an unregistered profile, so it is no proof that Ann and "Server" are the
    // same player. Ann gives the id up for another one, and the new profile takes it as
    // registered.
    AddPlayer("Server", 1000);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 2u);
    EXPECT_STREQ(g_LocalPlayers[0]->szName, "Ann") << "Ann is not renamed";
    EXPECT_NE(g_LocalPlayers[0]->dwPlayerUID, 1000u);
    EXPECT_EQ(g_LocalPlayers[1]->dwPlayerUID, 1000u);
    EXPECT_EQ(g_LocalPlayers[1]->dwFlags, kPlayerRegistered);
    // A registered profile is renamed in place.
    AddPlayer("Renamed", 1000);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 2u);
    EXPECT_STREQ(g_LocalPlayers[1]->szName, "Renamed");
}

TEST_F(PlayersTest, TemporaryIdsSkipIdsInUse)
{
    // A registered id may lie in the temporary range. The next temporary id steps over it, from
    // 1000 to 1001.
    AddPlayer("Reg", 1000);
    AddPlayer("Temp", 0);
    EXPECT_EQ(g_LocalPlayers[1]->dwPlayerUID, 1001u);
}

TEST_F(PlayersTest, SectionLoadsAtMostEightProfilesAndCutsNames)
{
    DataBuffer buffer;
    // The words that matter here are no map pairs (fourth), then ten profiles, one removed profile
    // and one name (the last three).
    const uint32_t header[] = {1, 2, 0, 0, 1000, 10, 1, 1};
    ASSERT_TRUE(buffer.Append(header, sizeof(header)));
    for (int i = 0; i < 11; ++i) {
        PlayerProfile profile;
        std::memset(&profile, 'n', sizeof(profile));  // a name without terminator
        profile.dwPlayerUID = 2000 + static_cast<uint32_t>(i);
        ASSERT_TRUE(buffer.Append(&profile, sizeof(profile)));
    }
    PlayerName name;
    std::memset(&name, 'm', sizeof(name));
    ASSERT_TRUE(buffer.Append(&name, sizeof(name)));
    // Ten profiles are announced but eight are kept. The reader must still step over the other
    // two, or the removed profile (the eleventh, id 2010) and the name would be read from the
    // wrong place.
    const uint8_t* pEnd = LoadPlayers(buffer.GetData(), buffer.GetLength());
    EXPECT_EQ(pEnd, buffer.GetData() + buffer.GetLength());
    EXPECT_EQ(g_LocalPlayers.GetCount(), 8u);
    EXPECT_EQ(std::strlen(g_LocalPlayers[0]->szName), 63u);
    EXPECT_EQ(g_RemotePlayers.GetCount(), 1u);
    EXPECT_EQ(g_RemotePlayers[0].dwPlayerUID, 2010u);
    EXPECT_EQ(std::strlen(g_PlayerNames[0].szName), 63u);
}

TEST_F(PlayersTest, DamagedNextGameFileIndexNeverReusesAnIndexOfTheMap)
{
    // game 7 -> file 4, game 9 -> file 2, but the stored next index says 3.
    const uint32_t words[] = {0, 0, 3, 2, 7, 4, 9, 2, 1000, 0, 0, 0};
    // Trusting the stored 3 would give file 3 to the next new game and file 4, which belongs to
    // game 7, to the one after. The highest index in the map is 4, so counting goes on at 5.
    ASSERT_EQ(LoadPlayers(reinterpret_cast<const uint8_t*>(words), sizeof(words)),
              reinterpret_cast<const uint8_t*>(words) + sizeof(words));
    EXPECT_EQ(GetGameFileIndex(7), 4u);
    EXPECT_EQ(GetGameFileIndex(11), 5u);
    // A sound file keeps its own next index.
    const uint32_t sound[] = {0, 0, 8, 1, 7, 4, 1000, 0, 0, 0};
    ASSERT_NE(LoadPlayers(reinterpret_cast<const uint8_t*>(sound), sizeof(sound)), nullptr);
    EXPECT_EQ(g_nNextGameFileIndex, 8u);
}

TEST_F(PlayersTest, SectionWithCountsBeyondItsBytesFails)
{
    // Each row is 32 bytes long and promises more than it holds. In the last row the name count
    // times an entry size divisible by four is a multiple of 2^32, so a 32-bit product would be 0
    // and seem to fit.
    const uint32_t cases[][8] = {
        {0, 0, 0, 1, 1000, 0, 0, 0},                    // one pair, no bytes for it
        {0, 0, 0, 0, 1000, 1, 0, 0},                    // one profile missing
        {0, 0, 0, 0, 1000, 0x80000000, 0x80000000, 0},  // wraps in 32 bits
        {0, 0, 0, 0, 1000, 0, 0, 0x40000000},
    };
    for (const auto& words : cases) {
        EXPECT_EQ(LoadPlayers(reinterpret_cast<const uint8_t*>(words), sizeof(words)), nullptr);
        EXPECT_EQ(g_LocalPlayers.GetCount(), 0u);
    }
    // Twelve bytes end before the fourth word, the pair count, so not even the fixed part can be
    // read.
    EXPECT_EQ(LoadPlayers(reinterpret_cast<const uint8_t*>(cases[0]), 12), nullptr) << "header cut";
}

TEST_F(PlayersTest, SelectLastPlayerFallsBackToTheFirst)
{
    AddPlayer("Ann", 0);
    AddPlayer("Bob", 0);
    // Index 7 is past the two profiles, as a stale settings file could have it, so the first
    // profile is chosen.
    g_Options.nPlayer = 7;
    SelectLastPlayer();
    EXPECT_EQ(g_pCurrentPlayer, g_LocalPlayers[0]);
    g_Options.nPlayer = 1;
    SelectLastPlayer();
    EXPECT_EQ(g_pCurrentPlayer, g_LocalPlayers[1]);
}

// The names table holds kMaxPlayerNames entries and no more: a reply full of
// new names cannot grow the settings past what their reader accepts. Known
// entries are still renamed when the table is full, and every lookup finds
// its own entry among all of them.
TEST_F(PlayersTest, NamesTableStopsAtItsBoundAndFindsEveryEntry)
{
    char szName[64];
    for (uint32_t i = 0; i < kMaxPlayerNames; ++i) {
        std::snprintf(szName, sizeof(szName), "N%u", i);
        // The player id i is different on each pass, so no pair repeats. The game ids run from 100
        // to 106, which leaves (5, 5) as a new pair for the refusal below.
        ASSERT_TRUE(SetPlayerName(100 + i % 7, i, szName)) << i;
    }
    EXPECT_FALSE(SetPlayerName(5, 5, "OneTooMany"));
    EXPECT_EQ(g_PlayerNames.GetCount(), kMaxPlayerNames);
    EXPECT_EQ(GetPlayerName(5, 5, szName), 0);
    EXPECT_TRUE(SetPlayerName(100, 0, "Renamed")) << "a known pair is renamed in a full table";
    EXPECT_EQ(g_PlayerNames.GetCount(), kMaxPlayerNames);
    // Samples both ends and the middle: 12345 % 7 is 4, so that player belongs to game 104. The
    // same player id under game 105 was not added and must not be found.
    for (uint32_t i : {0u, 1u, 12345u, kMaxPlayerNames - 1}) {
        char szExpected[64];
        std::snprintf(szExpected, sizeof(szExpected), "N%u", i);
        ASSERT_EQ(GetPlayerName(100 + i % 7, i, szName), 1) << i;
        EXPECT_STREQ(szName, i == 0 ? "Renamed" : szExpected);
        EXPECT_EQ(GetPlayerName(101 + i % 7, i, szName), 0) << "the other account's player " << i;
    }
    // The reset must empty the lookup along with the table, or pair (100, 1) would still be found.
    ResetPlayers();
    EXPECT_EQ(GetPlayerName(100, 1, szName), 0);
    EXPECT_TRUE(SetPlayerName(5, 5, "Again"));
}

// A section from a damaged or foreign file: a pair named twice keeps its
// first name (as lookups always found it), and names past the bound are left
// out rather than failing the whole settings file.
TEST_F(PlayersTest, SectionKeepsOneNamePerPairAndNoMoreThanTheBound)
{
    const uint32_t extra = 3;
    DataBuffer buffer;
    // The count is the bound plus four: two entries for pair (9, 1) and one for each player from 2
    // to the bound plus three.
    const uint32_t header[] = {1, 2, 0, 0, 1000, 0, 0, kMaxPlayerNames + extra + 1};
    ASSERT_TRUE(buffer.Append(header, sizeof(header)));
    auto append = [&](uint32_t game, uint32_t player, const char* szName) {
        PlayerName name = {};
        name.dwGameUID = game;
        name.dwPlayerUID = player;
        std::snprintf(name.szName, sizeof(name.szName), "%s", szName);
        return buffer.Append(&name, sizeof(name));
    };
    ASSERT_TRUE(append(9, 1, "First"));
    ASSERT_TRUE(append(9, 1, "Second"));
    for (uint32_t i = 2; i < kMaxPlayerNames + extra + 1; ++i)
        ASSERT_TRUE(append(9, i, "x"));
    EXPECT_EQ(LoadPlayers(buffer.GetData(), buffer.GetLength()), buffer.GetData() + buffer.GetLength());
    EXPECT_EQ(g_PlayerNames.GetCount(), kMaxPlayerNames);
    char szName[64];
    ASSERT_EQ(GetPlayerName(9, 1, szName), 1);
    EXPECT_STREQ(szName, "First");
    // The repeated pair takes no place in the table. Players 1 up to the bound therefore fit
    // exactly, and the next one is the first to be left out.
    EXPECT_EQ(GetPlayerName(9, kMaxPlayerNames, szName), 1);
    EXPECT_EQ(GetPlayerName(9, kMaxPlayerNames + 1, szName), 0) << "past the bound";
}
