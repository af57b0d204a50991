// The requests the online tasks send and the processing of the server's
// replies. Every request is one chunk stream ending in CHUNK_END; a builder
// with nothing to send leaves the writer empty. Thread: the task thread.
#pragma once

#include <cstddef>
#include <cstdint>

class ChunkWriter;
class CNetDialog;
class CNetReply;

// Capacity of the task writers.
constexpr size_t kNetSyncWriterCapacity = 100000;
constexpr size_t kNetReplayWriterCapacity = 10000;

void BuildLoginRequest(ChunkWriter& writer, CNetDialog& dialog);
void BuildRegisterRequest(ChunkWriter& writer, CNetDialog& dialog);
void BuildPhase1Request(ChunkWriter& writer, CNetDialog& dialog);
void BuildPhase1BRequest(ChunkWriter& writer, CNetDialog& dialog);
// Subphase index of count (1 to 5) of PHASE 3.
void BuildSubphaseRequest(ChunkWriter& writer, CNetDialog& dialog, int index, int count);
void BuildReplayRequest(ChunkWriter& writer, CNetDialog& dialog);
// Also opens the resumable download of the pack (when the update list knows it).
void BuildDownloadRequest(ChunkWriter& writer, CNetDialog& dialog);

// Plans PHASE 3 from the lists the earlier replies filled: the number of
// subphases, 1 to 5.
int PlanPhase3(CNetDialog& dialog);

// Which exchange a reply answers. A login answer counts only in the login
// exchange, a registration answer only in the registration; the login must be
// answered (once), and a request that opens with HELLO (Register, Hello) by
// HELLO_ACK. Other asks for no answer (the PHASE 3 subphases, and the commit of
// replies already checked).
enum class ENetExchange { Login, Register, Hello, Other };

// Walks one reply: commit 0 plans, commit 1 applies. The whole reply is checked
// first; a damaged one (a chunk cut off, a count beyond its chunk, the answer
// missing) is -1 and changes nothing. Results: 0 read to its end, 1 resend
// asked, 2 wrong login, 3 duplicated name, -1 rejected or damaged, -2 the task
// was cancelled or the program shuts down (what was applied so far stays).
int ProcessReplyChunks(CNetDialog& dialog, CNetReply& reply, int commit, ENetExchange exchange = ENetExchange::Other);

// Applies every reply of a successful synchronisation.
void UpdateLastSync(CNetDialog& dialog);

// True for a pack file name that may become a file in the levels folder: a
// plain name of letters, digits, blanks, '_' and '-' ending in ".dat".
bool IsSafePackFolder(const char* szFolder);

// "<common data folder>Levels\<folder>" for a safe folder name; false (and an
// empty path) for any other.
bool BuildPackPath(const char* szFolder, char* szOut, size_t capacity);
