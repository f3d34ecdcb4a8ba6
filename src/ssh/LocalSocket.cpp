/*
 * Wraps the POSIX socket, pipe and poll calls of the tunnel: each gives back a TUniqueFd that
 * closes itself, or the errno of the failing call, and never throws. Every descriptor is created
 * close-on-exec; accepted sockets and the wake pipe are non-blocking from the start, while the
 * listening socket needs MakeNonBlocking. WaitForSockets builds pollfd entries in the order of its
 * TSocketWait list and writes the results back by the same index.
 */
#include "ssh/LocalSocket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LocalSocket {

// SO_REUSEADDR keeps connections of an earlier tunnel that linger in TIME_WAIT from counting as use.
TUniqueFd BindLoopback(int port, bool listening, int& error)
{
    // Rejected before any socket exists, since the uint16_t cast would wrap larger ports.
    if (port < 1 || port > 65535) {
        error = EINVAL;
        return TUniqueFd();
    }
    TUniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return fd;
    }
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || (listening && listen(fd.Get(), SOMAXCONN) != 0)) {
        // errno is read right after whichever call of the chain failed; fd closes the socket as it
        // goes out of scope.
        error = errno;
        return TUniqueFd();
    }
    return fd;
}

int MakeNonBlocking(const TUniqueFd& socket)
{
    const int flags = fcntl(socket.Get(), F_GETFL);
    // The flags read are kept and O_NONBLOCK is added to them, not put in their place.
    if (flags < 0 || fcntl(socket.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    return 0;
}

TUniqueFd AcceptConnection(const TUniqueFd& listening, int& peerPort)
{
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    TUniqueFd fd(accept4(listening.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // peer is filled only on success; when nobody waits accept4 fails and the port is 0.
    peerPort = fd ? ntohs(peer.sin_port) : 0;
    return fd;
}

void SetNoDelay(const TUniqueFd& socket)
{
    const int on = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::int64_t ReceiveSome(const TUniqueFd& socket, char* buffer, qsizetype size, int& error)
{
    const ssize_t got = recv(socket.Get(), buffer, size_t(size), 0);
    // A read of 0 bytes also sets error to 0, so callers tell a closed peer from a failure by the
    // return value.
    error = got < 0 ? errno : 0;
    return got;
}

std::int64_t SendSome(const TUniqueFd& socket, const char* data, qsizetype size, int& error)
{
    const ssize_t sent = send(socket.Get(), data, size_t(size), MSG_NOSIGNAL);
    error = sent < 0 ? errno : 0;
    return sent;
}

bool TryLater(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void ShutdownSending(const TUniqueFd& socket)
{
    shutdown(socket.Get(), SHUT_WR);
}

int OpenWakePipe(TUniqueFd& readEnd, TUniqueFd& writeEnd)
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return errno;
    readEnd.Reset(wake[0]);
    writeEnd.Reset(wake[1]);
    return 0;
}

void Wake(const TUniqueFd& writeEnd)
{
    const char wake = 1;
    // A failed write (a full pipe) is ignored: a full pipe already holds unread wake-ups, so the
    // wait still wakes.
    [[maybe_unused]] const ssize_t written = write(writeEnd.Get(), &wake, 1);
}

void DrainWakes(const TUniqueFd& readEnd)
{
    char drain[64];
    // The pipe is non-blocking, so an empty pipe ends the loop with -1 instead of blocking.
    while (read(readEnd.Get(), drain, sizeof drain) > 0) { }
}

void WaitForSockets(std::vector<TSocketWait>& sockets, int timeoutMs)
{
    std::vector<pollfd> fds;
    fds.reserve(sockets.size());
    for (const TSocketWait& socket : sockets)
        fds.push_back({socket.Fd, short((socket.Read ? POLLIN : 0) | (socket.Write ? POLLOUT : 0)), 0});
    const int ready = poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // On a timeout (0) or a failed poll (-1) revents is ignored and every flag is cleared.
        const short seen = ready > 0 ? fds[i].revents : short(0);
        sockets[i].Readable = (seen & POLLIN) != 0;
        sockets[i].Failed = (seen & POLLERR) != 0;
        sockets[i].HungUp = (seen & POLLHUP) != 0;
    }
}

} // namespace LocalSocket
