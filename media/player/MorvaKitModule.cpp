// Translation unit that anchors the morva_media_kit shared library; the
// kit's code comes from morva_player_impl, linked whole.
