/*
 * Keeps a host, port and time-out and opens one owned connection at a time through the
 * application's network manager. A failed Connect stores its reason for error() and returns 0;
 * after success, Protocol_Start supplies the result.
 */
#include "core/net/network_service.h"

#include <cstring>

#include "core/app/oxel_application.h"
#include "core/net/network_connection.h"
#include "core/net/network_manager.h"

NetworkService::NetworkService(OxelApplication* application, char const* host, int length, int size, int* adopt,
                               int port, int timeout)
    : application_(application), port_(port), timeout_(timeout) {
  // Clearing the flag tells the caller its buffer was taken.
  if (adopt && *adopt && host) {
    if (length < 0) length = static_cast<int>(strlen(host));
    host_.assign_nocopy(const_cast<char*>(host), length, size);
    *adopt = 0;
  } else {
    host_.assign(host, length);
  }
}

NetworkService::~NetworkService() { delete connection_; }

NetworkConnection* NetworkService::Connection() { return connection_; }

String const& NetworkService::error() { return error_; }

int NetworkService::Error(String const& text) {
  // An empty text keeps the previous error.
  if (text.length > 0) error_.assign(text.buffer, text.length);
  return 0;
}

int NetworkService::Connect() {
  delete connection_;
  // Without a manager nothing reassigns this, and the destructor would delete it twice.
  connection_ = nullptr;
  NetworkManager* manager = application_ ? application_->networkmanager() : nullptr;
  if (manager) connection_ = manager->Connect(host_.buffer ? host_.buffer : "", port_, timeout_);
  if (!connection_) {
    String message("Error connecting to '", -1);
    message += host_;
    message += "': ";
    if (manager) message += manager->error();
    return Error(message);
  }
  return Protocol_Start();
}
