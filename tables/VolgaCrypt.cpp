/*
 * Provides a 16-bit checksum and a byte-wise stream cipher built on a shuffled deck of 256 values.
 * The key orders the deck in Initialize, which has to run before data is processed. Each byte then
 * moves the deck and feeds back into it, so decryption must start from the same key and take the
 * bytes in the same order.
 */
#include "VolgaCrypt.h"

namespace Volga {

uint16_t Crc16Modbus(const char* data, int length)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= uint8_t(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

void TSapphire::HashInit()
{
    FRotor = 1;
    FRatchet = 3;
    FAvalanche = 5;
    FLastPlain = 7;
    FLastCipher = 11;
    for (int i = 0; i < 256; ++i)
        FCards[i] = uint8_t(255 - i);
}

// Draws a number from 0 to limit inclusive, from a key that must not be empty. The mask is the
// smallest run of one bits covering limit: 5 gives 7. Larger draws are repeated, and from the
// twelfth try the remainder forces an end, 7 becoming 2.
uint8_t TSapphire::KeyRand(int limit, const QByteArray& key, uint8_t& rsum, int& keypos)
{
    if (limit == 0)
        return 0;
    unsigned mask = 1;
    while (mask < unsigned(limit))
        mask = (mask << 1) + 1;
    unsigned u;
    int retry = 0;
    const int keysize = int(key.size());
    do {
        rsum = uint8_t(FCards[rsum] + uint8_t(key[keypos++]));
        if (keypos >= keysize) {
            keypos = 0;
            // Adding the length at each wrap makes a repeated pass over the key differ from the
            // one before.
            rsum = uint8_t(rsum + keysize);
        }
        u = mask & rsum;
        if (++retry > 11)
            u %= unsigned(limit);
    } while (u > unsigned(limit));
    return uint8_t(u);
}

void TSapphire::Initialize(const QString& key)
{
    QByteArray bytes;
    bytes.reserve(key.size());
    // Only the low byte of each character counts, so U+0141 acts like "A" (0x41).
    for (QChar c : key)
        bytes.append(char(c.unicode() & 0xFF));
    Initialize(bytes);
}

void TSapphire::Initialize(const QByteArray& key)
{
    if (key.isEmpty()) {
        HashInit();
        return;
    }
    for (int i = 0; i < 256; ++i)
        FCards[i] = uint8_t(i);
    uint8_t rsum = 0;
    int keypos = 0;
    for (int i = 255; i >= 0; --i) {
        const uint8_t toswap = KeyRand(i, key, rsum, keypos);
        std::swap(FCards[i], FCards[toswap]);
    }
    FRotor = FCards[1];
    FRatchet = FCards[3];
    FAvalanche = FCards[5];
    FLastPlain = FCards[7];
    FLastCipher = FCards[rsum];
}

// The deck step shared by both directions; gives the key-stream byte.
uint8_t TSapphire::Shuffle()
{
    FRatchet = uint8_t(FRatchet + FCards[FRotor++]);
    const uint8_t swaptemp = FCards[FLastCipher];
    FCards[FLastCipher] = FCards[FRatchet];
    FCards[FRatchet] = FCards[FLastPlain];
    FCards[FLastPlain] = FCards[FRotor];
    FCards[FRotor] = swaptemp;
    FAvalanche = uint8_t(FAvalanche + FCards[swaptemp]);
    return uint8_t(FCards[uint8_t(FCards[FRatchet] + FCards[FRotor])]
                   ^ FCards[FCards[uint8_t(FCards[FLastPlain] + FCards[FLastCipher] + FCards[FAvalanche])]]);
}

uint8_t TSapphire::Encrypt(uint8_t b)
{
    // Shuffle has to see the previous plain and cipher bytes, so both are replaced only after it
    // ran. Decrypt leaves the same two values behind, which keeps both directions in step.
    FLastCipher = uint8_t(b ^ Shuffle());
    FLastPlain = b;
    return FLastCipher;
}

uint8_t TSapphire::Decrypt(uint8_t b)
{
    FLastPlain = uint8_t(b ^ Shuffle());
    FLastCipher = b;
    return FLastPlain;
}

// Works in place and carries the state on, so two calls on consecutive pieces equal one call on
// the whole.
void TSapphire::EncryptBuffer(char* data, int64_t length)
{
    for (int64_t i = 0; i < length; ++i)
        data[i] = char(Encrypt(uint8_t(data[i])));
}

void TSapphire::DecryptBuffer(char* data, int64_t length)
{
    for (int64_t i = 0; i < length; ++i)
        data[i] = char(Decrypt(uint8_t(data[i])));
}

}  // namespace Volga
