#include "mpu/mpu_driver.h"

#include "platform/bus/pic8259_registers.h"

namespace k1 {
namespace {

int next_place(int index) { return index + 1 == mpu_receive_buffer_size ? 0 : index + 1; }
}  // namespace

mpu_driver::mpu_driver(io_bus& bus) : bus_(bus), sink_([](uint8_t) {}) {}

mpu_driver::~mpu_driver() {
  // The bus may outlive the driver: never leave it a handler into a dead
  // object. No port access here; devices may already be gone.
  if (installed_ != 0) bus_.set_vector(vector_, previous_handler_);
}

int16_t mpu_driver::mpu_command(uint8_t command) {
  const bool saved = bus_.interrupts_enabled();
  bool ready = false;
  for (int poll = 0; poll < mpu_poll_limit && !ready; ++poll) {
    ready = (bus_.read_port(status_port_) & mpu401::status_output_busy) == 0;
  }
  if (!ready) {
    bus_.restore_interrupts(saved);
    return 0;
  }
  // With interrupts off the handler cannot take the acknowledge away.
  bus_.disable_interrupts();
  bus_.write_port(status_port_, command);
  for (int poll = 0; poll < mpu_poll_limit; ++poll) {
    if ((bus_.read_port(status_port_) & mpu401::status_input_empty) != 0) continue;
    const uint8_t byte = bus_.read_port(data_port_);
    if (byte == mpu401::acknowledge) {
      bus_.restore_interrupts(saved);
      return 1;
    }
    sink_(byte);
  }
  bus_.restore_interrupts(saved);
  return 0;
}

int16_t mpu_driver::mpu_reset() {
  const int16_t result = mpu_command(mpu401::command_reset);
  (void)bus_.read_port(data_port_);
  return result;
}

int16_t mpu_driver::mpu_put_byte(uint8_t byte) {
  for (int poll = 0; poll < mpu_poll_limit; ++poll) {
    if ((bus_.read_port(status_port_) & mpu401::status_output_busy) == 0) {
      bus_.write_port(data_port_, byte);
      return 1;
    }
  }
  return 0;
}

int16_t mpu_driver::mpu_flush_output() {
  for (int poll = 0; poll < mpu_poll_limit; ++poll) {
    if ((bus_.read_port(status_port_) & mpu401::status_output_busy) == 0) {
      // The interface hands its link the bytes whose slots have come in
      // batches; the last of them go now.
      bus_.flush_output();
      return 1;
    }
  }
  return 0;
}

int16_t mpu_driver::mpu_get_byte() {
  // Only the handler adds bytes, so an empty ring seen here stays a safe
  // answer without disabling interrupts first.
  if (count_ == 0) return -1;
  const bool saved = bus_.save_and_disable_interrupts();
  --count_;
  const uint8_t byte = buffer_[read_index_];
  read_index_ = next_place(read_index_);
  bus_.restore_interrupts(saved);
  return byte;
}

void mpu_driver::mpu_clear_input() {
  const bool saved = bus_.save_and_disable_interrupts();
  read_index_ = 0;
  write_index_ = 0;
  count_ = 0;
  overflow_ = false;
  // What the interface still holds, and what its link has already brought,
  // would otherwise be taken for the answer to the next request.
  bus_.discard_input(data_port_);
  bus_.restore_interrupts(saved);
}

void mpu_driver::mpu_select_sink(sink_kind kind) {
  if (kind == sink_kind::buffer) {
    mpu_select_sink([this](uint8_t byte) { store_in_buffer(byte); });
  } else {
    mpu_select_sink([](uint8_t) {});
  }
}

void mpu_driver::mpu_select_sink(byte_sink routine) {
  const bool saved = bus_.save_and_disable_interrupts();
  sink_ = routine ? std::move(routine) : byte_sink([](uint8_t) {});
  bus_.restore_interrupts(saved);
}

void mpu_driver::store_in_buffer(uint8_t byte) {
  // A full ring keeps what it holds: the new byte is the one lost, and the
  // consumer learns of it from the overflow flag.
  if (count_ == mpu_receive_buffer_size) {
    overflow_ = true;
    return;
  }
  buffer_[write_index_] = byte;
  write_index_ = next_place(write_index_);
  ++count_;
}

void mpu_driver::mpu_interrupt() {
  if ((bus_.read_port(status_port_) & mpu401::status_input_empty) != 0) {
    // Not the interface's: whoever shares the vector gets it, and sends
    // its own end of interrupt.
    bus_.chain(previous_handler_);
    return;
  }
  const uint8_t byte = bus_.read_port(data_port_);
  sink_(byte);
  bus_.write_port(pic_command_port, pic_end_of_interrupt);
}

int16_t mpu_driver::mpu_install(uint16_t port, int16_t irq) {
  if (installed_ != 0) {
    mpu_select_sink(sink_kind::discard);
    return 1;
  }
  data_port_ = mpu401::data_port(port);
  status_port_ = mpu401::status_port(port);
  vector_ = uint8_t(irq + 8);
  irq_mask_ = uint8_t(~(1u << irq));
  // Bytes left from an earlier installation would answer the probe below
  // in the card's place, so the ring starts empty.
  read_index_ = 0;
  write_index_ = 0;
  count_ = 0;
  overflow_ = false;

  mpu_reset();
  previous_handler_ = bus_.get_vector(vector_);
  bus_.set_vector(vector_, [this] { mpu_interrupt(); });
  bus_.write_port(pic_mask_port, uint8_t(bus_.read_port(pic_mask_port) & irq_mask_));
  installed_ = 1;
  mpu_select_sink(sink_kind::buffer);

  mpu_command(mpu401::command_version);
  bool answered = false;
  for (int poll = 0; poll < mpu_poll_limit && !answered; ++poll) {
    answered = (mpu_get_byte() & 0xFF) != 0xFF;
  }
  if (!answered) mpu_uninstall();
  mpu_select_sink(sink_kind::discard);
  return installed_;
}

void mpu_driver::mpu_uninstall() {
  if (installed_ != 0) {
    bus_.write_port(pic_mask_port, uint8_t(bus_.read_port(pic_mask_port) | uint8_t(~irq_mask_)));
    mpu_command(mpu401::command_reset);
    bus_.set_vector(vector_, previous_handler_);
  }
  installed_ = 0;
}

}  // namespace k1
