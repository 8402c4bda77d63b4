// The connector (type 24): a shape with an elbow line to another object of
// its screen, as the knock-out trees draw them.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t CONNECTOR_TYPE = 24;
constexpr uint8_t CONNECTOR_PULSING = 0x80;
constexpr int CONNECTOR_RAMP = 24;

struct ConnectorObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t shape;
    uint32_t target;       // CONNECTSTO, 'null' none
    uint32_t nextpulse;    // timer ticks
    uint8_t pulse;         // ramp index
    uint8_t warned;        // a missing target is reported once
};

LayoutObject* createconnector();
uint8_t parseconnectorkey(LayoutObject* connector, const LayStatement* statement);
void startconnectorpulse(LayoutObject* connector);
// The line's colour of a ramp index (0xAARRGGBB); 0 at the end mark.
uint32_t getconnectorramp(int index);
