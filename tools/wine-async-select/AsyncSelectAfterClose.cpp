// Whether WSAAsyncSelect tells a window about a connection whose peer closed before the window
// asked to be told. Qt's event dispatcher on Windows asks for FD_CONNECT | FD_WRITE once a
// non-blocking connect() has started, so a QTcpSocket whose peer closes in that gap never learns
// the outcome when nothing is posted, and stays connecting for good. Windows documents FD_CONNECT
// "when WSAAsyncSelect called, if there is currently a connection established" and FD_CLOSE "if
// socket connection has been closed"; wine 8.0 posts neither.
//
//   x86_64-w64-mingw32-g++-posix -O1 AsyncSelectAfterClose.cpp -o probe.exe -lws2_32 -static
//   wine probe.exe
//
// Exits 1 when a case that Windows documents gets no message.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT kMessage = WM_USER + 1;

struct Case {
    const char* name;
    bool watchFirst; // asked before the peer acts
    bool peerCloses; // the listener closes with the connection unaccepted in its queue
    long events;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// The events posted within three seconds, or 0.
long posted(HWND window) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == kMessage) {
                return WSAGETSELECTEVENT(message.lParam);
            }
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return 0;
}

} // namespace

int main() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = L"probe";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"probe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

    const Case cases[] = {
        {"asked before the peer closed", true, true, FD_CONNECT | FD_WRITE},
        {"asked after the peer closed", false, true, FD_CONNECT | FD_WRITE},
        {"asked after the peer closed, FD_CLOSE too", false, true, FD_CONNECT | FD_WRITE | FD_CLOSE},
        {"asked late, the connection accepted and open", false, false, FD_CONNECT | FD_WRITE},
    };
    int silent = 0;
    for (const Case& c : cases) {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener, 16);

        SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(client, FIONBIO, &nonBlocking);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (c.watchFirst) {
            WSAAsyncSelect(client, window, kMessage, c.events);
        }
        Sleep(20); // the handshake is done: the connection waits in the listener's queue
        SOCKET accepted = INVALID_SOCKET;
        if (c.peerCloses) {
            closesocket(listener);
        } else {
            accepted = accept(listener, nullptr, nullptr);
        }
        Sleep(20);
        const int again = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int againError = again == 0 ? 0 : WSAGetLastError();
        if (!c.watchFirst) {
            WSAAsyncSelect(client, window, kMessage, c.events);
        }
        const long events = posted(window);
        std::printf("%s: %s (connect() again: %s)\n", c.name,
                    events ? (events & FD_CLOSE ? "FD_CLOSE" : events & FD_CONNECT ? "FD_CONNECT" : "FD_WRITE")
                           : "nothing within 3 s",
                    againError == WSAEISCONN ? "WSAEISCONN, connected" : "other");
        silent += events == 0;
        closesocket(client);
        if (accepted != INVALID_SOCKET) {
            closesocket(accepted);
        }
        if (!c.peerCloses) {
            closesocket(listener);
        }
    }
    WSACleanup();
    return silent > 0 ? 1 : 0;
}
