// SPDX-License-Identifier: MIT
#include "ssh/private_key_file.h"

#include <QByteArray>

#include <fstream>
#include <iterator>

namespace zn {
namespace {

constexpr const char* kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr const char* kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";

// The key format of OpenSSH (its PROTOCOL.key): in base64 between the two
// lines, "openssh-key-v1" and a zero byte, then the cipher's name as an
// SSH string (a 32-bit big-endian length and the bytes):
//   -----BEGIN OPENSSH PRIVATE KEY-----
//   b3BlbnNzaC1rZXktdjEAAAAACmFlczI1Ni1jdHIAAAAGYmNyeXB0...
bool OpenSshKeyEncrypted(const std::string& text, std::size_t begin) {
    const std::size_t from = begin + std::char_traits<char>::length(kOpenSshBegin);
    const std::size_t end = text.find(kOpenSshEnd, from);
    if (end == std::string::npos) return false;
    const QByteArray body = QByteArray::fromBase64(QByteArray::fromStdString(text.substr(from, end - from)));
    const QByteArray magic("openssh-key-v1", 15);  // with its zero byte
    if (!body.startsWith(magic) || body.size() < magic.size() + 4) return false;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(body[magic.size() + i]);
    const QByteArray cipher = body.mid(magic.size() + 4, static_cast<qsizetype>(length));
    return cipher != "none";
}

}  // namespace

bool PrivateKeyNeedsPassphrase(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (const std::size_t begin = text.find(kOpenSshBegin); begin != std::string::npos) {
        return OpenSshKeyEncrypted(text, begin);
    }
    // The older PEM forms: "Proc-Type: 4,ENCRYPTED" under the BEGIN line,
    // or "BEGIN ENCRYPTED PRIVATE KEY" (PKCS#8).
    return text.find("-----BEGIN ") != std::string::npos && text.find("ENCRYPTED") != std::string::npos;
}

}  // namespace zn
