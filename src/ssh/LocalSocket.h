#pragma once

#include "platform/UniqueHandle.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The socket calls of the tunnel, kept in one place: its listening socket on 127.0.0.1, the local
// connections it accepts, the pipe that wakes its thread, and the wait on all of them. Calls that
// fail give back the system's error number; the caller decides what it means.
namespace LocalSocket {

// A socket bound to 127.0.0.1:port (listening when asked), or none with the reason in `error`.
TUniqueFd BindLoopback(int port, bool listening, int& error);
// Makes a socket's calls return at once instead of waiting; 0 or the system's error.
int MakeNonBlocking(const TUniqueFd& socket);
// The next waiting connection of a listening socket (non-blocking itself), with the port it came
// from; none when nobody waits.
TUniqueFd AcceptConnection(const TUniqueFd& listening, int& peerPort);
// Sends small writes at once (best effort).
void SetNoDelay(const TUniqueFd& socket);

// One read or send of up to size bytes: the bytes moved (0: the peer closed, for a read), or -1
// with the reason in error. A send to a peer that is gone fails instead of ending the process.
std::int64_t ReceiveSome(const TUniqueFd& socket, char* buffer, qsizetype size, int& error);
std::int64_t SendSome(const TUniqueFd& socket, const char* data, qsizetype size, int& error);
// True for an error that only means "nothing can move now" (the socket would block, or a signal came).
bool TryLater(int error);
// Tells the peer that nothing more will be sent.
void ShutdownSending(const TUniqueFd& socket);

// A pipe whose read end wakes a wait from another thread; 0 or the system's error.
int OpenWakePipe(TUniqueFd& readEnd, TUniqueFd& writeEnd);
void Wake(const TUniqueFd& writeEnd);
// Reads away every wake-up waiting in the pipe.
void DrainWakes(const TUniqueFd& readEnd);

// One socket of a wait: what to wait for, and what the wait saw.
struct TSocketWait {
    int Fd = -1;
    bool Read = false;
    bool Write = false;
    bool Readable = false;
    bool Failed = false; // an error is pending (a reset connection)
    bool HungUp = false; // the peer closed
};
// Waits up to timeoutMs (0: not at all) until one of the sockets is ready, and fills in what each
// one saw; a wait that times out or fails sees nothing.
void WaitForSockets(std::vector<TSocketWait>& sockets, int timeoutMs);

} // namespace LocalSocket
