/*
 * Puts a NetworkSystem into a connected state with no ENet host or handshake, then hands raw bytes
 * straight to its ReceivePacket; a connection or client must be set up first, or injected packets
 * are silently dropped.
 */
#include "platform/net/NetworkTestHooks.h"

#include "platform/net/NetworkSystem.h"

namespace vk {

NetworkConnection& NetworkTestHooks::AddTestConnection(NetworkSystem& net) {
  NetworkConnection& c = net.NewServerConnection(net.connections.AllocateId(), false);
  c.welcomed = true;
  c.address = "test";
  return c;
}

bool NetworkTestHooks::StartTestClient(NetworkSystem& net) {
  if (net.clientActive || net.serverActive) return false;
  net.clientConn = net.NewClientConnection(false);
  net.clientConn->welcomed = true;
  net.clientConn->address = "test";
  net.clientActive = true;
  net.clientIsLocal = false;
  // The welcomed state is held twice, here and on the connection, so both are set.
  net.clientWelcomed = true;
  net.clientStartedAt = net.RealNow();
  net.PrepareSceneObjects();
  return true;
}

void NetworkTestHooks::InjectServerPacket(NetworkSystem& net, int connectionId, uint8_t channel, const uint8_t* data,
                                          size_t size) {
  if (NetworkConnection* c = net.connections.FindAny(connectionId)) net.ReceivePacket(*c, channel, data, size);
}

void NetworkTestHooks::InjectClientPacket(NetworkSystem& net, uint8_t channel, const uint8_t* data, size_t size) {
  // A host's local client is excluded, as its packets travel through the loopback queues.
  if (net.clientConn && net.clientActive && !net.clientIsLocal) net.ReceivePacket(*net.clientConn, channel, data, size);
}

}  // namespace vk
