#pragma once

// The codec lock manager: one process-wide codec mutex behind the classic lock-manager protocol
// (create, obtain, release, destroy on a caller's slot). The current media libraries lock on their
// own and are not handed this; it serves the program's own codec sections.

enum TCodecLockOp { lockCreate = 0, lockObtain = 1, lockRelease = 2, lockDestroy = 3 };

// mutexSlot: the caller's pointer that receives the mutex on create. Returns 0 on success, -1 on
// failure; messages go to the logger. Does nothing (0) while the process loader is finalizing.
int CodecLockManager(void** mutexSlot, int operation);
