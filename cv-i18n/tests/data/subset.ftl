# The corners of the catalogue syntax, formatted by the lookup and by the
# reference implementation alike.

## Single lines
plain = Plain text
trailing-spaces = Text with spaces after it   
tight={$a}{$b}
unicode = Größe × Höhe → 45° · Esc …
tabs = a	b	
literal-ends = {" "}both ends{" "}
literal-empty = before{""}after
literal-alone = {""}

## Several lines
paragraphs = First paragraph.

    Second paragraph,
    still the second.

    Third.
deeper = Start
        deeper
    base
      middle
blank-with-spaces = One
    
        Two after a line of spaces
next-line =
    Value on the next line
    and one more.
next-line-deeper =

        After an empty line, indented eight
      then six.
block-placeable = Before
    { $a } starts this line
    and { $b } is inside.
block-placeable-deeper = Text
        { $a } deeper
    shallow
placeable-first-column = Text
{ $a } at the start of a line
    then indented.
trailing-blank-lines = Ends here


## Selects
counts = { $n ->
    [0] zero
    [1] exactly one (number key)
    [one] one (category)
    [2.5] two and a half
    [-1] minus one
   *[other] { $n } others
}
default-in-middle = { $c ->
    [Red] red
   *[other] not red
    [Green] green
}
select-then-text = Tracks: { $n ->
    [one] one track
   *[other] { $n } tracks
} in all, { $a } and more
variants-over-lines = { $n ->
    [one]
        One
        over two lines
   *[other] Many
        over two lines
    too
}
select-spaced = {   $flag   ->
    [true]   yes
   *[other]   no   
   }
two-selects = { $a ->
    [true] A
   *[other] not A
}, { $b ->
    [true] B
   *[other] not B
}
select-literal-variants = x{ $on ->
    [true] {" "}(on)
   *[other] {""}
}y
