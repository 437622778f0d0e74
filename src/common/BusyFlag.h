#pragma once

namespace quellix {

// Set while the window's creation routine runs; some handlers do nothing meanwhile. The
// window owns the one flag and hands the parts a read-only view of it.
class BusyFlag {
public:
    bool isSet() const { return m_set; }
    void set(bool value) { m_set = value; }

private:
    bool m_set = false;
};

} // namespace quellix
