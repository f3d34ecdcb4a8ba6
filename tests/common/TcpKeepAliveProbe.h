/*
 * Finds this process's TCP sockets whose peer uses a given port and reads their keep-alive switch
 * and idle time, so a test can check what a connection set.
 */
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <vector>

// The keep-alive settings of this process's TCP sockets whose peer is the given port.
struct TKeepAliveState {
    int On = 0;
    int IdleSeconds = 0;
};

inline std::vector<TKeepAliveState> KeepAliveOfSocketsTo(int port)
{
    std::vector<TKeepAliveState> sockets;
    // Descriptors 0 to 4095 are tried; getpeername fails on closed, non-socket or unconnected
    // ones, so they are skipped.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        if (peerPort != port)
            continue;
        TKeepAliveState state;
        socklen_t size = sizeof state.On;
        // A failed getsockopt leaves the field at its zero default.
        getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &state.On, &size);
        size = sizeof state.IdleSeconds;
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &state.IdleSeconds, &size);
        sockets.push_back(state);
    }
    return sockets;
}
