/*
 * Forwards each front-end call to the engine's core, which this class alone owns, so the window
 * and the command-line tool reach the port, the bootloader and the settings only through these
 * methods. Setters pass the user's values straight through, with the operator indices cut to one
 * byte, and the queries read the core's fields or its modem and bootloader parts.
 */
#include "engine/key_engine.h"

#include "engine/engine_core.h"

KeyEngine::KeyEngine(EngineServices services, EngineReport& report)
    : core_(std::make_unique<EngineCore>(std::move(services), report))
{
}

// Defaulted here, where EngineCore is a complete type, so the unique_ptr can delete it.
KeyEngine::~KeyEngine() = default;

EngineReport& KeyEngine::report() { return core_->report(); }
KeyEvents* KeyEngine::events() { return core_->Events; }

StoredSettings KeyEngine::Load_settings(const QString& path) { return core_->Load_settings(path); }
QStringList KeyEngine::Find_Ports(QStringList offered) { return core_->Find_Ports(std::move(offered)); }
void KeyEngine::Start() { core_->Start(); }

void KeyEngine::Select_port(const QString& name) { core_->Select_port(name); }
// Only sets the name; unlike Select_port, nothing here causes the port to be reopened.
void KeyEngine::Use_port(const QString& name) { core_->Port_name = name; }
void KeyEngine::Set_rate(int index) { core_->Set_rate(index); }
// The index keeps only its low byte: 258 becomes 2.
void KeyEngine::Set_modem_operator(int index) { core_->Set_modem_operator(std::uint8_t(index)); }
void KeyEngine::Set_device_operator(int index) { core_->Set_device_operator(std::uint8_t(index)); }
void KeyEngine::Set_debug(bool on) { core_->Debug_mode = on ? 1 : 0; }
void KeyEngine::Show_firmware_page(bool shown) { core_->Show_firmware_page(shown); }

void KeyEngine::Send_goodbye() { core_->Send_goodbye(); }
void KeyEngine::Close_port()
{
    core_->Comm_port->Close();
    // A tail still queued behind a pause was meant for this port only.
    core_->Tx->dropAll();
}
void KeyEngine::When_sent(std::function<void()> action) { core_->Tx->whenSent(std::move(action)); }
void KeyEngine::Send_command_text(const QString& text) { core_->Send_command_text(text); }

QString KeyEngine::Use_image(const QString& path) { return core_->Boot().Use_image(path); }
// Uses the default Image::Drop, so the chosen image is closed along with the transfer.
void KeyEngine::Stop_programming(const QString& reason) { core_->Boot().Stop_programming(reason); }

void KeyEngine::Guard(const std::function<void()>& handler) { core_->Guard(handler); }
void KeyEngine::After_pass(std::function<void()> action) { core_->After_pass(std::move(action)); }
void KeyEngine::When_line_free(std::function<void()> action) { core_->When_line_free(std::move(action)); }

LinkState KeyEngine::linkState() const { return core_->Link_state(); }
QString KeyEngine::portName() const { return core_->Port_name; }
int KeyEngine::baudIndex() const { return core_->Baud_index; }
int KeyEngine::serverPort() const { return core_->Modem().serverPort(); }
bool KeyEngine::firmwareTransferring() const { return core_->Boot().transferring(); }
bool KeyEngine::lineHeld() const { return core_->Line_held(); }
