#pragma once
// One command to the key and its answer: add, delete, erase, a new
// password, the APN, or a configuration block. Bytes as the window sends
// them (the engine's commands); the key's reply word ends the job.

#include "engine/ops/key_operation.h"

#include <QByteArray>

#include <optional>

namespace ops {

struct KeyCommand {
    enum class Kind { Add, Delete, Erase, Password, Apn, WriteConfig };
    Kind kind = Kind::Erase;
    QString number;                 // Add, Delete: 11 digits
    QString apartment;              // Add: the apartment as it goes out; empty sends the number alone
    QString newPassword;            // Password
    int deviceOperator = -1;        // Apn: the key's operator (0..2); -1 keeps the one chosen
    QString deviceNumber;           // Apn: the key's own number, where the SMS goes through the modem
    QByteArray block;               // WriteConfig: the 60 bytes as they go to the key

    static KeyCommand add(const QString& number, std::optional<int> apartment);
    // The apartment as typed (a "007" goes out as "007").
    static KeyCommand add(const QString& number, const QString& apartment);
    static KeyCommand remove(const QString& number);
    static KeyCommand erase();
    static KeyCommand password(const QString& newPassword);
    static KeyCommand apn(int deviceOperator, const QString& deviceNumber);
    static KeyCommand writeConfig(const QByteArray& block);
};

class CommandOp : public KeyOperation {
    Q_OBJECT
public:
    CommandOp(KeyEngine& engine, KeyCommand command, QObject* parent = nullptr);
    const KeyCommand& command() const { return command_; }
    // The reply word that ended the job, if one did.
    std::optional<KeyReply> reply() const { return reply_; }

protected:
    void begin() override;
    void onCancel() override;
    void onReply(KeyReply reply, const QString& sender) override;
    bool tells(const JobFact& fact) const override;

private:
    bool send();

    KeyCommand command_;
    std::optional<KeyReply> reply_;
    bool confirmed_ = false;  // the key confirmed; settled once the words of its chunk are all seen
};

}  // namespace ops
