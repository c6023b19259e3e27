#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Volga {

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF). Appending the
// CRC low byte first makes the CRC over data + CRC equal to 0.
uint16_t Crc16Modbus(const char* data, int length);
inline uint16_t Crc16Modbus(const QByteArray& data) { return Crc16Modbus(data.constData(), int(data.size())); }

// The Sapphire II stream cipher: a 256-card deck with the rotor, ratchet,
// avalanche, last-plain and last-cipher state bytes. Keyed from a text of
// which every character gives its low 8 bits; an empty key gives the
// cipher's unkeyed start state.
class TSapphire {
public:
    TSapphire() { HashInit(); }
    explicit TSapphire(const QString& key) { Initialize(key); }
    void Initialize(const QString& key);
    void Initialize(const QByteArray& key);
    void HashInit();
    uint8_t Encrypt(uint8_t b);
    uint8_t Decrypt(uint8_t b);
    void EncryptBuffer(char* data, int64_t length);
    void DecryptBuffer(char* data, int64_t length);

private:
    uint8_t KeyRand(int limit, const QByteArray& key, uint8_t& rsum, int& keypos);
    uint8_t Shuffle();

    uint8_t FCards[256];
    uint8_t FRotor = 0, FRatchet = 0, FAvalanche = 0, FLastPlain = 0, FLastCipher = 0;
};

}  // namespace Volga
