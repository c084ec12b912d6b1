// CQuorlan: settings of the WWAN modem's port for wake on SMS.
// The modem dialogue itself (check, init, set and get of the wake string, and the
// port helpers initGSM/uninitGSM) is built with the serial-port layer; it is
// declared in Quorlan.h and not defined here yet, so nothing exports a stand-in.
#include "QuorlanOps.h"

void CQuorlan::vPM_GSMSerialPortSet(int port) { m_modemComPort = port; }

void CQuorlan::vPM_GSMBaudRateSet(int baud) { m_modemBaudRate = baud; }
