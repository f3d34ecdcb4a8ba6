#!/usr/bin/perl
# Writes DBF tables with Perl XBase for the reverse interoperability test:
# PLDB3 (dBase III with memo), PLFP (FoxPro 2 with memo), PLVFP (Visual FoxPro with memo) and
# PL866 (text in code page 866; XBase writes no language driver byte). The values are the ones
# DBFInteropTest.cpp expects.
use strict;
use warnings;
use XBase;
use Encode qw(encode);

my $folder = shift;
my $memo = ('memo text ' x 150) . "\xe4\xf6\xfc";
my @common_names = qw(NAME PRICE QTY BORN ACTIVE NOTES);
my @common_types = qw(C N N D L M);
my @common_lengths = (20, 12, 10, 8, 1, 10);
my @common_decimals = (0, 2, 0, 0, 0, 0);
my @rows = (
    [encode('cp1252', "Gr\x{fc}\x{df}e"), 1234.5, 42, '20200630', 1, encode('cp1252', $memo)],
    ['second', -0.25, -7, '19991231', 0, 'short memo'],
    [undef, undef, undef, undef, undef, undef],
);

sub write_table {
    my ($name, $version, $memofile, $lengths, $rows, @layout) = @_;
    my $table = XBase->create(
        name => "$folder/$name.dbf",
        version => $version,
        (defined $memofile ? (memofile => "$folder/$name.$memofile") : ()),
        @layout,
        field_lengths => $lengths,
    ) or die XBase->errstr;
    my $i = 0;
    $table->set_record($i++, @$_) or die $table->errstr for @$rows;
    $table->close;
}

my @common = (field_names => \@common_names, field_types => \@common_types, field_decimals => \@common_decimals);
write_table('PLDB3', 3, 'dbt', \@common_lengths, \@rows, @common);
write_table('PLFP', 0xf5, 'fpt', \@common_lengths, \@rows, @common);
write_table('PLVFP', 0x30, 'fpt', [20, 12, 10, 8, 1, 4], \@rows, @common);
write_table('PL866', 3, 'dbt', [20, 10], [[encode('cp866', "\x{41f}\x{440}\x{438}\x{432}\x{435}\x{442}"),
                                          encode('cp866', "\x{421}\x{44a}\x{435}\x{448}\x{44c} \x{436}\x{435}")]],
            field_names => [qw(NAME NOTES)], field_types => [qw(C M)], field_decimals => [0, 0]);
