/*
 * Runs one callable on a second thread and gives the tests a millisecond sleep and clock, through
 * the Win32 API or the C++ standard library. The constructor starts the thread, join() waits for
 * it, and the destructor joins before it frees the record that the Win32 thread reads its work
 * from.
 */
#include "driver.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

#include <stdexcept>

namespace contract {

#ifdef _WIN32

struct Background::Thread {
    std::function<void()> work;
    HANDLE handle = nullptr;
    static DWORD WINAPI run(void* self)
    {
        static_cast<Thread*>(self)->work();
        return 0;
    }
};

Background::Background(std::function<void()> work) : thread_(new Thread{std::move(work)})
{
    // The thread may start at once, so the record it gets must already hold the work.
    thread_->handle = CreateThread(nullptr, 0, &Thread::run, thread_, 0, nullptr);
    if (!thread_->handle) {
        // The destructor does not run when a constructor throws.
        delete thread_;
        throw std::runtime_error("CreateThread failed");
    }
}

void Background::join()
{
    if (thread_ && thread_->handle) {
        WaitForSingleObject(thread_->handle, INFINITE);
        CloseHandle(thread_->handle);
        // Makes a second join, such as the destructor's, do nothing.
        thread_->handle = nullptr;
    }
}

void pause(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

long long nowMs()
{
    return static_cast<long long>(GetTickCount64());
}

#else

struct Background::Thread {
    std::thread thread;
};

Background::Background(std::function<void()> work) : thread_(new Thread{std::thread(std::move(work))}) {}

void Background::join()
{
    if (thread_ && thread_->thread.joinable())
        thread_->thread.join();
}

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#endif

Background::~Background()
{
    join();
    delete thread_;
}

}  // namespace contract
