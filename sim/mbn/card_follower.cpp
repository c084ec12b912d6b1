// Starts the WWAN card follower in every process of the simulated machine that links
// this file (WinIo.dll and vmsim.exe): the card's device entries leave the registry when
// the EC powers WWAN off and come back when the card enumerates again.
#include "mbn_sim.h"

namespace {

struct CardFollowerStart {
    CardFollowerStart() { mbnsim::startCardFollower(); }
};

CardFollowerStart g_start;

}  // namespace
