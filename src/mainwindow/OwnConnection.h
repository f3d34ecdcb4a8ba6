#pragma once

// Windows that keep a result open read through a connection of their own, so the connection the
// rest of the program uses is never held by an open result.

#include <memory>

class TDBConnection;

// A new, unconnected connection with the provider, server, login, database and options of source.
std::unique_ptr<TDBConnection> NewConnectionLike(const TDBConnection& source);
