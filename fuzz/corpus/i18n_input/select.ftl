a = { $n ->
    [0] x
    [one] y { $n }
   *[other] z
} w
