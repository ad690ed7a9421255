// A one-shot HTTP server on the loopback interface for tests of URL binds: it answers the
// first request on its port with one fixed body, then closes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

namespace test {

class LocalHttpServer {
public:
    // Listens on 127.0.0.1 on a port the system chooses; Port() is 0 when that failed.
    explicit LocalHttpServer(std::string body);
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    // Closes the socket and waits for the serving thread.
    ~LocalHttpServer();

    unsigned short Port() const { return port_; }
    // http://127.0.0.1:port + path
    std::wstring Url(const wchar_t* path) const;
    // The request line of the request served, empty before one came.
    std::string RequestLine() const;

private:
    static DWORD WINAPI Serve(void* self);

    std::string body_;
    std::string request_line_;
    SOCKET listener_ = INVALID_SOCKET;
    HANDLE thread_ = nullptr;
    unsigned short port_ = 0;
    bool started_ = false;
};

}  // namespace test
