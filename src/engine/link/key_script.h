#pragma once
// The key's own link commands on the cable, which carry no value of the
// user's: the question the probe and Connect ask, and the goodbye of
// Disconnect and of a program that ends. Each is sent whole, as it stands.

namespace key_script {

inline constexpr const char* kIdentify = "CONFO";   // the key answers with its identification word
inline constexpr const char* kGoodbye = "CONFC\r";  // the key leaves the configuration session

}  // namespace key_script
