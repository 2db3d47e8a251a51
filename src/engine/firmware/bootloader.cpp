// The bootloader transfer as the engine wires it: what the transfer is
// given of the engine (the port, the report, the port watcher).

#include "engine/engine_core.h"

#include <QTimer>

namespace {
class BootHost : public BootloaderTransfer::Host {
public:
    explicit BootHost(EngineCore& core) : core_(core) {}

    std::int32_t send(const void* data, std::int32_t length) override { return core_.Send(data, length); }
    void sendText(const char* text) override { core_.SendStr(text); }
    EngineReport& report() override { return core_.report(); }
    void messageAfterPass(const QString& text) override
    {
        // This runs inside the analysis pass; a modal box here would run a
        // nested event loop (and nested passes) before the pass has ended.
        // The message goes out once the pass is over.
        QTimer::singleShot(0, &core_, [this, text] { core_.Guard([this, text] { core_.report().message(text); }); });
    }
    void transferEnded() override { core_.Watcher->transferEnded(); }

private:
    EngineCore& core_;
};
} // namespace

void EngineCore::wireBootloader()
{
    bootHost_ = std::make_unique<BootHost>(*this);
    boot_ = std::make_unique<BootloaderTransfer>(*bootHost_, *Events, *Deadlines);
}
