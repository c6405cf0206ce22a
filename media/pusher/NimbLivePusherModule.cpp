// Translation unit that anchors the NimbLivePusher shared library; the
// pusher's code comes from nimb_pusher_impl, linked whole.
