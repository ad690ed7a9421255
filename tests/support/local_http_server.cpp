/*
 * Serves one fixed body to one client over the loopback interface. The constructor opens the
 * listener and starts a thread in Serve, which accepts one connection, keeps the first line of the
 * request and sends the answer; the destructor closes the listener and then waits for that thread.
 */
#include "tests/support/local_http_server.h"

#include <ws2tcpip.h>

namespace test {

LocalHttpServer::LocalHttpServer(std::string body) : body_(std::move(body)) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    started_ = true;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    int length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    thread_ = CreateThread(nullptr, 0, &LocalHttpServer::Serve, this, 0, nullptr);
    // Set last, so a port other than 0 means that a thread was started to answer on it.
    if (thread_) port_ = ntohs(address.sin_port);
}

LocalHttpServer::~LocalHttpServer() {
    // Closing the listener first ends an accept that still waits, so the wait below need not run
    // out when no client came.
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (thread_) {
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    if (started_) WSACleanup();
}

std::wstring LocalHttpServer::Url(const wchar_t* path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
}

std::string LocalHttpServer::RequestLine() const { return request_line_; }

DWORD WINAPI LocalHttpServer::Serve(void* context) {
    auto* self = static_cast<LocalHttpServer*>(context);
    const SOCKET client = accept(self->listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;
    std::string request;
    char buffer[1024];
    // A request head may arrive in pieces; a blank line ends it.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    self->request_line_ = request.substr(0, request.find("\r\n"));
    const std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(self->body_.size()) + "\r\nConnection: close\r\n\r\n" + self->body_;
    send(client, response.data(), static_cast<int>(response.size()), 0);
    shutdown(client, SD_SEND);
    closesocket(client);
    return 0;
}

}  // namespace test
