#pragma once
// The PC's I/O-port bus and the processor's interrupt side, emulated:
// port devices, the interrupt flag, the vector table, and the master 8259.
// Interrupts are delivered at every platform operation, as hardware would
// take them between two instructions.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"

namespace k1 {

using interrupt_handler = std::function<void()>;

class port_device {
 public:
  virtual ~port_device() = default;
  virtual uint8_t read_port(uint16_t port) = 0;
  virtual void write_port(uint16_t port, uint8_t value) = 0;
  // Lets the device catch up with the time `now` (take in link bytes,
  // finish transmissions, raise its interrupt line).
  virtual void advance(double now) = 0;
  // Earliest time the device has something to do by itself; `never` if none.
  virtual double next_event() const { return never; }
  // Descriptors the machine should wait on for this device (-1 entries skipped).
  virtual std::vector<int> wait_fds() const { return {}; }
  // The machine's wait found these descriptors readable.
  virtual void fds_readable(const std::vector<int>&) {}
  // The processor is about to wait: output the device has taken goes out.
  virtual void flush_output() {}
  // Throws away the input the device holds for the processor, and what its
  // far side has delivered so far.
  virtual void discard_input(double) {}
  // Whether the device has lost input since the last discard because it
  // held all it could.
  virtual bool input_lost() const { return false; }
};

class pic8259;

class io_bus {
 public:
  explicit io_bus(const clock& time);
  ~io_bus();
  io_bus(const io_bus&) = delete;
  io_bus& operator=(const io_bus&) = delete;

  // Platform operations of the driver.
  uint8_t read_port(uint16_t port);
  void write_port(uint16_t port, uint8_t value);
  // Returns the interrupt flag as it was, then clears it.
  bool save_and_disable_interrupts();
  void restore_interrupts(bool saved);
  void disable_interrupts();
  void enable_interrupts();
  bool interrupts_enabled() const { return interrupt_flag_; }
  interrupt_handler get_vector(uint8_t number) const;
  void set_vector(uint8_t number, interrupt_handler handler);
  // Passes the interrupt being serviced on to an earlier handler.
  void chain(const interrupt_handler& previous);

  // Devices and their interrupt lines.
  void attach(uint16_t first_port, uint16_t last_port, port_device& device);
  // Takes a device off the bus (a card removed, or destroyed first).
  void detach(port_device& device);
  // A device asks for service on line 0-7 (a rising edge on the 8259 input).
  void request_interrupt(int line);
  // A device withdraws a request it has not had serviced yet.
  void withdraw_interrupt(int line);

  // Brings the devices up to the clock and delivers what interrupts are due.
  // Every platform operation does this; the machine's polling point too.
  void service();

  // The card's transmitter paces output at the wire: a status read while it
  // is busy waits (briefly) for it through this, instead of failing.
  void set_sleeper(std::function<void(double)> sleeper) { sleeper_ = std::move(sleeper); }
  void sleep_until(double t) {
    if (sleeper_) sleeper_(t);
  }

  double next_event() const;
  std::vector<int> wait_fds() const;
  // Tells the devices which of their descriptors the wait found readable.
  void note_readable(const std::vector<int>& fds);
  // The machine is about to block: devices send what they hold for the wire.
  void flush_output();

  // The device at `port` drops what input it holds and what its link has
  // brought; whether it has lost input since then. Nothing at the port:
  // nothing to drop, nothing lost.
  void discard_input(uint16_t port);
  bool input_lost(uint16_t port) const;
  const clock& time() const { return time_; }
  pic8259& pic() { return *pic_; }

  // Counters that tests use to show what the driver touched.
  uint64_t port_reads() const { return port_reads_; }
  uint64_t port_writes() const { return port_writes_; }
  // Interrupts the processor has taken: a polling point that sees this
  // move has given the program something to look at.
  uint64_t interrupts_taken() const { return interrupts_taken_; }

 private:
  void deliver_interrupts();
  port_device* device_at(uint16_t port) const;
  // Nothing on the bus but the interrupt controller, and no request it
  // could deliver: a port access has nothing to bring up to date.
  bool idle() const;

  struct mapping {
    uint16_t first;
    uint16_t last;
    port_device* device;
  };
  const clock& time_;
  std::unique_ptr<pic8259> pic_;
  std::vector<mapping> devices_;
  std::vector<interrupt_handler> vectors_;
  std::function<void(double)> sleeper_;
  bool interrupt_flag_ = true;
  bool in_service_ = false;
  uint64_t port_reads_ = 0;
  uint64_t port_writes_ = 0;
  uint64_t interrupts_taken_ = 0;
};

}  // namespace k1
