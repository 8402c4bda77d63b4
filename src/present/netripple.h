// The goal-net ripple: while the ball presses into a net, the net's lent grid
// of points bulges where the ball is and a ripple runs outward from there;
// the grid goes back when the contact ends.
#pragma once
#include <cstdint>

struct FVector3;

// Lends the grid of (side, net value) and its size, or null.
using NetLender = FVector3* (*)(int32_t side, int32_t netvalue, int32_t* columns, int32_t* rows);
using NetReturner = void (*)(int32_t side, int32_t netvalue, int32_t columns, int32_t rows, FVector3* grid);

constexpr int32_t NETSTATE_CONTACT = 2;

void setnetcallbacks(NetLender lender, NetReturner returner);
void clearnetripple();
// Once a frame: side 1 when the ball's z is not negative; net value 2 while
// the shown frame has the ball in a net.
void updatenetripple(const FVector3* ball, int32_t side, int32_t netvalue);
int netrippleactive();
// The tick the running contact started at (for the tests).
uint32_t netripplestart();
