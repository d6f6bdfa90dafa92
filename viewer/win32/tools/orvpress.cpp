// Test helper run beside viewer.exe under wine: waits for the viewer's
// window, then presses a key or clicks a point through the system's input
// queue, the way a user would.
//   orvpress wait [seconds]      exit 0 once the window is shown
//   orvpress key escape|left|right|up|down
//   orvpress post escape|left|right|up|down   the key's messages straight to the viewer's window, so a
//                                box that opens just then cannot take it
//   orvpress click X Y
//   orvpress move X Y           puts the pointer there (hover)
//   orvpress box CAPTION [TEXT]  waits for a message box of that caption (and whose text holds TEXT),
//                                prints its text, answers it with Return; if none comes, prints
//                                the boxes that are there instead
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

// Every message box on the screen as "caption: text" lines, so a test that
// waited for one box in vain can say which came instead.
static std::wstring boxesOnScreen()
{
    std::wstring all;
    EnumWindows(
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t cls[16] = L"", caption[256] = L"", text[1024] = L"";
            GetClassNameW(w, cls, 16);
            if (std::wcscmp(cls, L"#32770") != 0)
                return TRUE;
            GetWindowTextW(w, caption, 256);
            GetDlgItemTextW(w, 0xFFFF, text, 1024);
            auto& s = *reinterpret_cast<std::wstring*>(out);
            s += std::wstring(caption) + L": " + text + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

static HWND findViewer(int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        HWND w = FindWindowW(L"OrvellaViewer", L"Orvella Viewer");
        if (w && IsWindowVisible(w))
            return w;
        Sleep(50);
    }
    return nullptr;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    if (std::wcscmp(argv[1], L"box") == 0 && argc > 2) {
        const wchar_t* want = argc > 3 ? argv[3] : L"";
        HWND box = nullptr;
        std::wstring text;
        for (int i = 0; i < 30 * 20 && !box; ++i) {
            box = FindWindowW(L"#32770", argv[2]);
            // The message is the static text control the system gives the id 0xFFFF.
            wchar_t buf[4096] = L"";
            if (box)
                GetDlgItemTextW(box, 0xFFFF, buf, 4096);
            text = buf;
            if (box && text.find(want) == std::wstring::npos)
                box = nullptr;
            if (!box)
                Sleep(50);
        }
        std::printf("%ls\n", text.c_str());
        if (!box)
            std::printf("boxes on the screen instead:\n%ls", boxesOnScreen().c_str());
        std::fflush(stdout);
        if (!box)
            return text.empty() ? 1 : 4;
        Sleep(300);
        SetForegroundWindow(box);
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = VK_RETURN;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        for (int i = 0; i < 100 && IsWindow(box); ++i)
            Sleep(50);
        return IsWindow(box) ? 3 : 0;
    }
    const bool wait = std::wcscmp(argv[1], L"wait") == 0;
    HWND w = findViewer(wait && argc > 2 ? _wtoi(argv[2]) : 20);
    if (!w)
        return 1;
    if (wait)
        return 0;
    WORD vk = VK_ESCAPE;
    if (argc > 2) {
        if (!std::wcscmp(argv[2], L"left"))
            vk = VK_LEFT;
        else if (!std::wcscmp(argv[2], L"right"))
            vk = VK_RIGHT;
        else if (!std::wcscmp(argv[2], L"up"))
            vk = VK_UP;
        else if (!std::wcscmp(argv[2], L"down"))
            vk = VK_DOWN;
    }
    if (std::wcscmp(argv[1], L"post") == 0 && argc > 2) {
        const LPARAM scan = LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        return PostMessageW(w, WM_KEYDOWN, vk, scan | 1) && PostMessageW(w, WM_KEYUP, vk, scan | 0xC0000001) ? 0 : 1;
    }
    SetForegroundWindow(w);
    INPUT in[2] = {};
    if (std::wcscmp(argv[1], L"key") == 0 && argc > 2) {
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        return SendInput(2, in, sizeof(INPUT)) == 2 ? 0 : 1;
    }
    if (std::wcscmp(argv[1], L"move") == 0 && argc > 3)
        return SetCursorPos(_wtoi(argv[2]), _wtoi(argv[3])) ? 0 : 1;
    if (std::wcscmp(argv[1], L"click") == 0 && argc > 3) {
        SetCursorPos(_wtoi(argv[2]), _wtoi(argv[3]));
        Sleep(100);
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        return SendInput(2, in, sizeof(INPUT)) == 2 ? 0 : 1;
    }
    return 2;
}
