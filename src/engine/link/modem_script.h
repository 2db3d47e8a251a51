#pragma once
// The modem's commands that carry no value of the user's, as the server's
// bring-up, its tear-down and the goodbye of a program that ends send them.
// Each is sent whole, its "\r" with it; the bring-up and the tear-down send
// one a step, the goodbye the last three of the tear-down.

#include <array>

namespace modem_script {

inline constexpr const char* kAttention = "AT\r";            // "OK" back: the modem is there
inline constexpr const char* kSignal = "AT+CSQ\r";          // "+CSQ: <rssi>,<ber>" and "OK" back
// The bring-up, in order (the commands that carry the APN, the server port
// and the call-in SMS are made from the user's values between them).
inline constexpr const char* kEchoOff = "ATE0\r";
inline constexpr const char* kAttach = "AT+CGATT=1\r";
inline constexpr const char* kSmsToLine = "AT+CNMI=2,2,2,0,0\r";  // an SMS comes to the line as "+CMT: ..."
inline constexpr const char* kReceiveHeaders = "AT+CIPHEAD=1\r";  // the key's data under "+IPD,<n>:"
inline constexpr const char* kSmsTextMode = "AT+CMGF=1\r";
inline constexpr const char* kOwnAddress = "AT+CIFSR\r";
// The bring-up's commands made from the user's values: "%1" stands for the
// value (APN with user and password, APN, server port, the key's number).
inline constexpr const char* kApnAuthFormat = "AT+CIPCSGP=1,\"%1\"\r";
inline constexpr const char* kContextFormat = "AT+CGDCONT=1,\"IP\",\"%1\"\r";
inline constexpr const char* kServerFormat = "AT+CIPSERVER=1,%1\r";
inline constexpr const char* kCallSmsFormat = "AT+CMGS=\"%1\"\r";
// The call-in SMS's text: "ONLINE", the key's password, then the server's
// address and port ("10.64.12.7:2020"), and Ctrl-Z that sends it.
inline constexpr const char* kCallSmsTextFormat = "ONLINE %1 ";
inline constexpr const char* kCallSmsEnd = "\x1A\r";

// The tear-down after its "AT"s: the key's connection closed (also a key
// that joined uncalled), the GPRS context shut, the modem detached.
inline constexpr const char* kCloseConnection = "AT+CIPCLOSE\r";
inline constexpr const char* kShut = "AT+CIPSHUT\r";
inline constexpr const char* kDetach = "AT+CGATT=0\r";
inline constexpr std::array<const char*, 3> kGoodbye{kCloseConnection, kShut, kDetach};

}  // namespace modem_script
