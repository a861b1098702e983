// The host port with no window or device (filled in as the core grows).
