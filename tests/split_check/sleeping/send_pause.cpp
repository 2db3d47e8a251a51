// A pause between two writes slept on the program's thread: what the check
// refuses. Never built.
#include <QThread>
#include <thread>

void sendWithPause(void (*send)(const char*))
{
    send("AT+CIPSEND=4\r");  // the prompt comes later: sleep(0) would be wrong here too
    QThread::msleep(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send("R_OK\r");
}
