/*
 * Turns on keep-alive and, where the per-socket options exist, sets idle, interval and count. Then
 * 60 s plus 6 × 10 s of silence gives about two minutes.
 */
#include "platform/TcpKeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

void EnableTcpKeepAlive(int fd)
{
    if (fd < 0)
        return;
    // Best effort: a socket that refuses an option keeps the system's defaults.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kTcpKeepAliveIdle, sizeof kTcpKeepAliveIdle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kTcpKeepAliveInterval, sizeof kTcpKeepAliveInterval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kTcpKeepAliveCount, sizeof kTcpKeepAliveCount);
#endif
}
