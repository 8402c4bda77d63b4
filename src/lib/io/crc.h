// CRC-16 check values: the data-file table and the network packets use them.
#pragma once
#include <cstdint>

// Reflected CRC-16 over the polynomial 0xA001, register starting at 0xFBEA,
// no final XOR. The empty input gives 0xFBEA.
uint16_t crc16(const void* data, uint32_t length);
