#pragma once

#include <QString>

class QProcess;

// Work handed out one piece at a time to several processes of this program: a small file holds
// the index of the next piece, and each Take reads and advances it under an exclusive lock, so
// no two processes get the same piece and a process that is quick simply takes more.
class TItemQueue {
public:
    // A queue file whose next piece is 0; raises when it cannot be written.
    static void Create(const QString& path);
    // The next piece below count, or -1 when every piece has been taken. Raises when the file
    // cannot be read or written.
    static int Take(const QString& path, int count);
    // The child process runs in a process group of its own (a Ctrl-C at the terminal reaches the
    // parent only, which passes one stop on) and is asked to stop when its parent ends at once.
    static void SetUpChild(QProcess& process);
};
