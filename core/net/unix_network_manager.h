#pragma once
// The POSIX network manager: name resolution, address texts and direct TCP
// connections.
#include "core/net/network_manager.h"

class UNIXNetworkManager : public NetworkManager {
 public:
  explicit UNIXNetworkManager(OxelApplication* application);
  ~UNIXNetworkManager() override;

  // Numeric addresses as the resolver judges them, without lookups.
  bool IsIPAddress(char const* text) override;
  bool IsIPv4Address(char const* text) override;
  bool IsIPv6Address(char const* text) override;
  int NormalizeIPAddress(char const* text, String& out) override;
  int GetHostAddress(char const* host, String& out) override;
  int GetSOCKS4Address(char const* host, String& out) override;
  int GetSOCKS5Address(char const* host, String& out) override;
  // Tries each resolved address in turn.
  NetworkConnection* TCP_Connect(char const* host, int port, int timeout) override;
  bool CompareIPv6Addresses(char const* a, char const* b) override;
  int ConvertIPv4ToString(void const* address, char* buffer, int size) override;
  int ConvertIPv6ToString(void const* address, char* buffer, int size) override;
};
