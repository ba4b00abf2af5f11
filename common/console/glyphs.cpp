// glyphs
