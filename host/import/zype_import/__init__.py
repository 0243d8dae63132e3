"""zype-import-squidguard: a squidGuard setup translated for zype-host.

tokens reads the configuration's words, model builds its blocks from them,
translate turns the blocks into policies and category folders, writer writes
them into a fresh folder beside OUTDIR and puts it in place, cli is the
command. Every module adds what it cannot translate to one Report: problems
refuse the import, notes go to IMPORT.txt.
"""
