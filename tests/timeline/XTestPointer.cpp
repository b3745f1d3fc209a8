/*
 * Sends synthetic pointer motion and left-button events to the X server through XTest, either as a
 * slow drag on a background thread or as one immediate click. Both use a display connection of
 * their own and first check that the starting point lies on a window of the test; a miss is
 * reported but the input still goes out. The drag's constructor starts the thread and its
 * destructor joins it, so the caller handles window events in between.
 */
#include "tests/timeline/XTestPointer.h"

#include <cstdio>

#include "tests/support/DisplayInput.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

struct XTestDrag::Thread {
    std::thread thread;
};

XTestDrag::XTestDrag(int fromX, int fromY, int toX, int toY) : m_thread(new Thread)
{
    if (const ::testing::AssertionResult own = PointIsOnOwnWindow(fromX, fromY); !own)
        std::fprintf(stderr, "[display input] the drag starts astray: %s\n", own.message());
    m_thread->thread = std::thread([=] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        auto moveTo = [&](int x, int y) {
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(40ms);
        };
        moveTo(fromX, fromY);
        std::this_thread::sleep_for(200ms);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(300ms);
        // Twenty equal steps in integer arithmetic: from 100 to 200 the pointer visits 105, 110
        // and so on up to 200, resting 40 ms at each.
        for (int step = 1; step <= 20; ++step) moveTo(fromX + (toX - fromX) * step / 20, fromY + (toY - fromY) * step / 20);
        moveTo(toX + 2, toY);
        moveTo(toX, toY);
        std::this_thread::sleep_for(300ms);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        XCloseDisplay(display);
    });
}

XTestDrag::~XTestDrag()
{
    m_thread->thread.join();
    delete m_thread;
}

::testing::AssertionResult XTestClickAt(int x, int y)
{
    ::testing::AssertionResult own = PointIsOnOwnWindow(x, y);
    if (!own) std::fprintf(stderr, "[display input] a click goes astray: %s\n", own.message());
    Display* display = XOpenDisplay(nullptr);
    if (!display) return ::testing::AssertionFailure() << "no display to click on";
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // XSync waits until the server has processed the requests, so the click is through before the
    // connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return own;
}
