// Translation unit that anchors the Quvsdk shared library; the SDK's code
// comes from quvsdk_impl, linked whole.
